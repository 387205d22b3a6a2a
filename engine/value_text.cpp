/*
 * Turns a Value into readable text and parses such text back. Formatting walks the storage
 * recursively and appends to a single string; parsing is recursive descent with one cursor over
 * the input. The two halves share a notation, so a change to a prefix, an escape or the number
 * form on one side needs its match on the other. The text keeps kinds apart: doubles carry a
 * point, an exponent or a word such as nan, and typed lists carry a prefix such as u8 before the
 * bracket. The first parse error ends the whole parse with a ValueTextError.
 */
#include "engine/value_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumarex::engine {

namespace {

// Writes the shortest digits that read back as the same F. A whole number such as 3.0 comes out of
// to_chars as 3 and gets .0 added, since the parser would otherwise read it as an integer; 1e+20
// already has its e and stays as it is.
template <typename F>
void appendFloat(std::string& out, F v) {
  if (std::isnan(v)) {
    out += "nan";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <typename I>
void appendInt(std::string& out, I v) {
  // The longest int64, -9223372036854775808, takes 20 characters, so to_chars can't run out of
  // room.
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

void appendQuoted(std::string& out, const std::string& s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  // Taken as unsigned so that bytes from 0x80 up, the parts of UTF-8 sequences, reach the last
  // branch unchanged. As negative chars they would pass the test for control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

template <typename T>
void appendTypedList(std::string& out, const char* prefix, const std::vector<T>& items) {
  out += prefix;
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    // Floats keep their own type here. Widened to double, 0.1f would print as 0.10000000149011612.
    if constexpr (std::is_floating_point_v<T>) {
      appendFloat(out, items[i]);
    } else {
      appendInt(out, static_cast<std::int64_t>(items[i]));
    }
  }
  out += ']';
}

void append(std::string& out, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          appendInt(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          appendFloat(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          appendQuoted(out, v);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          appendTypedList(out, "u8", v);
        } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
          appendTypedList(out, "i32", v);
        } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
          appendTypedList(out, "i64", v);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          appendTypedList(out, "f32", v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          appendTypedList(out, "f64", v);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            append(out, v[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          out += '{';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            append(out, v[i].first);
            out += ": ";
            append(out, v[i].second);
          }
          out += '}';
        } else {
          static_assert(kUnhandledAlternative<T>, "no text form for this kind of value");
        }
      },
      value.storage());
}

// Encodes one code point in one to four bytes: 0x20ac takes the third branch and gives e2 82 ac.
// Surrogates must be refused or joined by the caller, as parseString does.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Each parse function leaves pos_ just past what it read, and pos_ stays at or below the size of
// the text, which substr relies on. The text is not owned and must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Value parseWhole() {
    Value v = parse(0);
    skipSpace();
    if (pos_ != text_.size()) fail("unexpected text after the value");
    return v;
  }

 private:
  // Reports the current pos_, so a caller that wants the error to name the start of a token has to
  // move back first.
  [[noreturn]] void fail(const std::string& what) const {
    throw ValueTextError(what + " at offset " + std::to_string(pos_));
  }
  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Moves the cursor on a full match and leaves it alone otherwise, so alternatives can be tried
  // one after another. Near the end substr returns a shorter piece, which simply doesn't match.
  bool consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }
  void expect(char c) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Skips whitespace even when the answer is false, but leaves a matching character for the caller
  // to step over.
  bool peekIs(char c) {
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  Value parse(int depth) {
    // The outermost value has depth 0 and each list or map adds one, so a value inside 512
    // containers is accepted and one level more is refused. This bounds the recursion and with it
    // the stack.
    if (depth > 512) fail("values nested too deeply");
    skipSpace();
    if (pos_ >= text_.size()) fail("expected a value");
    char c = text_[pos_];
    if (c == '"') return Value(parseString());
    if (c == '[') return Value(parseList(depth));
    if (c == '{') return Value(parseMap(depth));
    if (consume("null")) return Value();
    if (consume("true")) return Value(true);
    if (consume("false")) return Value(false);
    // The bracket belongs to the word, so no space may stand before it, and parseTyped starts on
    // the first element.
    if (consume("u8[")) return Value(parseTyped<std::uint8_t>());
    if (consume("i32[")) return Value(parseTyped<std::int32_t>());
    if (consume("i64[")) return Value(parseTyped<std::int64_t>());
    if (consume("f32[")) return Value(parseTyped<float>());
    if (consume("f64[")) return Value(parseTyped<double>());
    bool isDouble = false;
    std::string_view token = numberToken(isDouble);
    if (isDouble) return Value(toDouble(token));
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // The end check refuses a token that was read in part, and ec catches overflow, such as
    // 9223372036854775808, one above the int64 maximum.
    if (ec != std::errc() || end != token.data() + token.size()) fail("integer out of range");
    return Value(v);
  }

  std::string_view numberToken(bool& isDouble) {
    std::size_t start = pos_;
    if (consume("-inf") || consume("inf") || consume("nan")) {
      isDouble = true;
      return text_.substr(start, pos_ - start);
    }
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
    std::size_t digits = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.' || c == 'e' || c == 'E') {
        isDouble = true;
      } else if ((c == '-' || c == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')) {
      } else {
        break;
      }
      ++pos_;
    }
    if (digits == 0) {
      // Goes back so that the offset in the error names the start of the bad token.
      pos_ = start;
      fail("expected a value");
    }
    std::string_view token = text_.substr(start, pos_ - start);
    // from_chars accepts a leading minus but no plus.
    if (token.front() == '+') token.remove_prefix(1);
    return token;
  }

  double toDouble(std::string_view token) {
    if (token == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (token == "inf") return std::numeric_limits<double>::infinity();
    if (token == "-inf") return -std::numeric_limits<double>::infinity();
    double v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // For 1.2.3 from_chars stops after 1.2, so the end differs and the token is refused. A number
    // beyond the range of double, such as 1e999, fails through ec.
    if (ec != std::errc() || end != token.data() + token.size()) fail("malformed number");
    return v;
  }

  // Entered after the opening bracket, unlike parseList and parseMap, which step over theirs. A
  // comma must be followed by another number, so a trailing one is an error.
  template <typename T>
  std::vector<T> parseTyped() {
    std::vector<T> items;
    if (peekIs(']')) {
      ++pos_;
      return items;
    }
    while (true) {
      skipSpace();
      bool isDouble = false;
      std::string_view token = numberToken(isDouble);
      if constexpr (std::is_floating_point_v<T>) {
        items.push_back(static_cast<T>(toDouble(token)));
      } else {
        if (isDouble) fail("expected an integer");
        // Parsing straight into T lets from_chars check the range of the element type: in a u8
        // list both 256 and -1 are refused instead of wrapping.
        T v{};
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec != std::errc() || end != token.data() + token.size()) fail("integer out of range for the list");
        items.push_back(v);
      }
      if (peekIs(',')) {
        ++pos_;
        continue;
      }
      expect(']');
      return items;
    }
  }

  ValueList parseList(int depth) {
    ++pos_;
    ValueList items;
    if (peekIs(']')) {
      ++pos_;
      return items;
    }
    while (true) {
      items.push_back(parse(depth + 1));
      if (peekIs(',')) {
        ++pos_;
        continue;
      }
      expect(']');
      return items;
    }
  }

  // A key can be any kind of value, not just a string. Entries keep their order and duplicates are
  // all kept.
  ValueMap parseMap(int depth) {
    ++pos_;
    ValueMap entries;
    if (peekIs('}')) {
      ++pos_;
      return entries;
    }
    while (true) {
      // Key and value are read in separate statements because both move the cursor, and the order
      // in which function arguments are evaluated isn't fixed.
      Value key = parse(depth + 1);
      expect(':');
      Value value = parse(depth + 1);
      entries.emplace_back(std::move(key), std::move(value));
      if (peekIs(',')) {
        ++pos_;
        continue;
      }
      expect('}');
      return entries;
    }
  }

  std::uint32_t hex4() {
    if (pos_ + 4 > text_.size()) fail("short \\u escape");
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
    // from_chars stops at the first character that isn't a hex digit, so 12g4 ends two places
    // early and is refused here.
    if (ec != std::errc() || end != text_.data() + pos_ + 4) fail("malformed \\u escape");
    pos_ += 4;
    return v;
  }

  // Starts on the opening quote and returns past the closing one. Raw control characters below
  // 0x20 must be escaped, while bytes from 0x80 up are copied without a check that they form valid
  // UTF-8.
  std::string parseString() {
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated string");
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xd800 && cp < 0xdc00) {
            if (!consume("\\u")) fail("lone surrogate");
            std::uint32_t low = hex4();
            if (low < 0xdc00 || low >= 0xe000) fail("lone surrogate");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          } else if (cp >= 0xdc00 && cp < 0xe000) {
            fail("lone surrogate");
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          fail("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string formatValue(const Value& value) {
  std::string out;
  append(out, value);
  return out;
}

// The result owns its strings and lists, so the text need not outlive the call.
Value parseValue(std::string_view text) {
  return Parser(text).parseWhole();
}

}  // namespace lumarex::engine
