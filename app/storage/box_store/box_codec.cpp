/*
 * Encodes a box's keys and values into the frames of its data file, decodes and checks such
 * frames, and orders keys. appendFrame writes one frame through putKey and the recursive putValue.
 * The reading functions strip the length field and checksum with frameBody, then take the rest
 * through a bounds-checked Reader, mostly by way of readKey and readValue, which either build a
 * result or only check. Writer and reader have to agree byte for byte, so a change to putValue
 * needs its counterpart in readValue. Refused input raises BoxKeyError or BoxValueError on writing
 * and BoxFormatError on reading.
 */
#include "storage/box_store/box_codec.hpp"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/utf16.hpp"
#include "storage/box_store/box_errors.hpp"

namespace lumarex {

// UTF-8 byte order is code point order, which matches UTF-16 code unit order
// except between U+E000..U+FFFF (lead bytes EE, EF) and the supplementary
// planes (lead bytes F0..F4), whose surrogates sort first. Keys are valid
// UTF-8, so only that case needs the slow comparison.
bool boxTextLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // Both texts share everything before i, so stepping back in one of them finds the lead byte of
  // the differing character in both.
  std::size_t start = i;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  const auto leadA = static_cast<unsigned char>(a[start]);
  const auto leadB = static_cast<unsigned char>(b[start]);
  const bool bmpHighA = leadA == 0xEE || leadA == 0xEF;
  const bool bmpHighB = leadB == 0xEE || leadB == 0xEF;
  // U+FF5E starts with EF and U+1F600 with F0, so bytes would put the first one ahead; in UTF-16
  // the second begins with D83D, below FF5E, and has to come first.
  if ((bmpHighA && leadB >= 0xF0) || (bmpHighB && leadA >= 0xF0)) return utf16::compare(a, b) < 0;
  return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
}

bool boxKeyLess(const BoxKey& a, const BoxKey& b) {
  if (a.index() != b.index()) return a.index() < b.index();
  if (const auto* ia = std::get_if<std::uint32_t>(&a)) return *ia < std::get<std::uint32_t>(b);
  return boxTextLess(std::get<std::string>(a), std::get<std::string>(b));
}

// Accepts both forms a list of texts can take. `out` is left alone unless the answer is true,
// which is why a BoxList is gathered aside first. An empty BoxList counts as a list of texts.
bool boxTextListItems(const BoxValue& value, std::vector<std::string>& out) {
  if (const auto* texts = value.getIf<BoxTextList>()) {
    out = texts->items;
    return true;
  }
  if (const auto* list = value.getIf<BoxList>()) {
    std::vector<std::string> items;
    items.reserve(list->items.size());
    for (const auto& item : list->items) {
      const auto* text = item.getIf<std::string>();
      if (!text) return false;
      items.push_back(*text);
    }
    out = std::move(items);
    return true;
  }
  return false;
}

namespace boxcodec {
namespace {

// Deeper nesting than this is refused on write and on read, so that neither a
// value nor a damaged file can exhaust the stack.
constexpr int kMaxDepth = 256;

// These numbers are stored in the files, so changing one makes existing frames unreadable or
// misread. putValue does not write kLocalDateTime, but readValue still takes it.
enum Kind : std::uint8_t {
  kNull = 0,
  kInt = 1,
  kReal = 2,
  kBool = 3,
  kText = 4,
  kBytes = 5,
  kIntList = 6,
  kRealList = 7,
  kBoolList = 8,
  kTextList = 9,
  kList = 10,
  kMap = 11,
  kObjectRefs = 12,
  kLocalDateTime = 16,
  kBigInt = 17,
  kDateTime = 18,
};

void putU8(std::string& out, std::uint8_t v) {
  out.push_back(static_cast<char>(v));
}

// Lowest byte first whatever the machine's own order: 300 is stored as 2C 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
  char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
               static_cast<char>((v >> 24) & 0xFF)};
  out.append(b, 4);
}

void putF64(std::string& out, double d) {
  auto v = std::bit_cast<std::uint64_t>(d);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t checkedCount(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw BoxValueError("value too large for a box frame");
  return static_cast<std::uint32_t>(n);
}

void putText(std::string& out, const std::string& text) {
  if (!isValidUtf8(text)) throw BoxValueError("text is not valid UTF-8");
  putU32(out, checkedCount(text.size()));
  out += text;
}

void putShortName(std::string& out, const std::string& text, const char* what) {
  if (text.size() > 255) throw BoxValueError(std::string(what) + " longer than 255 bytes");
  putU8(out, static_cast<std::uint8_t>(text.size()));
  out += text;
}

// A kind byte of 0 is followed by four bytes of integer, a kind byte of 1 by a length byte and the
// text. checkKey runs first so that the length is known to fit its byte.
void putKey(std::string& out, const BoxKey& key) {
  checkKey(key);
  if (const auto* n = std::get_if<std::uint32_t>(&key)) {
    putU8(out, 0);
    putU32(out, *n);
    return;
  }
  const auto& text = std::get<std::string>(key);
  putU8(out, 1);
  putU8(out, static_cast<std::uint8_t>(text.size()));
  out += text;
}

// Takes an optional minus and at least one digit: "-12" and "007" pass, while an empty text, "-"
// and "+5" do not.
bool isBigIntDigits(const std::string& digits) {
  std::size_t i = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  if (i == digits.size()) return false;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
  }
  return true;
}

// Writes straight into `out`, so a throw midway leaves part of a value behind, which appendFrame
// cuts off. The outermost value has depth 0; a list's items and a map's keys and values are one
// deeper than their container.
void putValue(std::string& out, const BoxValue& value, int depth) {
  if (depth > kMaxDepth) throw BoxValueError("value nested too deeply");
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          putU8(out, kNull);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          putU8(out, kInt);
          // An integer takes the same eight bytes as a real and differs only in its kind byte.
          // Whole numbers up to 2^53 in magnitude keep their exact value.
          putF64(out, static_cast<double>(v));
        } else if constexpr (std::is_same_v<T, double>) {
          putU8(out, kReal);
          putF64(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          putU8(out, kBool);
          putU8(out, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::string>) {
          putU8(out, kText);
          putText(out, v);
        } else if constexpr (std::is_same_v<T, BoxBytes>) {
          putU8(out, kBytes);
          putU32(out, checkedCount(v.items.size()));
          out.append(reinterpret_cast<const char*>(v.items.data()), v.items.size());
        } else if constexpr (std::is_same_v<T, BoxIntList>) {
          putU8(out, kIntList);
          putU32(out, checkedCount(v.items.size()));
          for (auto n : v.items) putF64(out, static_cast<double>(n));
        } else if constexpr (std::is_same_v<T, BoxRealList>) {
          putU8(out, kRealList);
          putU32(out, checkedCount(v.items.size()));
          for (auto d : v.items) putF64(out, d);
        } else if constexpr (std::is_same_v<T, BoxBoolList>) {
          putU8(out, kBoolList);
          putU32(out, checkedCount(v.items.size()));
          for (bool b : v.items) putU8(out, b ? 1 : 0);
        } else if constexpr (std::is_same_v<T, BoxTextList>) {
          putU8(out, kTextList);
          putU32(out, checkedCount(v.items.size()));
          for (const auto& t : v.items) putText(out, t);
        } else if constexpr (std::is_same_v<T, BoxList>) {
          putU8(out, kList);
          putU32(out, checkedCount(v.items.size()));
          for (const auto& item : v.items) putValue(out, item, depth + 1);
        } else if constexpr (std::is_same_v<T, BoxMap>) {
          putU8(out, kMap);
          putU32(out, checkedCount(v.entries.size()));
          for (const auto& [k, item] : v.entries) {
            // Map keys are full values with their own kind byte, not box keys, so they may be of
            // any kind and are subject to the depth limit.
            putValue(out, k, depth + 1);
            putValue(out, item, depth + 1);
          }
        } else if constexpr (std::is_same_v<T, BoxObjectRefs>) {
          if (!isValidUtf8(v.boxName)) throw BoxValueError("box name is not valid UTF-8");
          putU8(out, kObjectRefs);
          putU32(out, checkedCount(v.keys.size()));
          putShortName(out, v.boxName, "box name");
          for (const auto& key : v.keys) {
            // A bad key in here is a fault of the value being stored, not of the entry's own key,
            // so the caller gets a BoxValueError.
            try {
              putKey(out, key);
            } catch (const BoxKeyError& e) {
              throw BoxValueError(e.what());
            }
          }
        } else if constexpr (std::is_same_v<T, BoxDateTime>) {
          putU8(out, kDateTime);
          putF64(out, static_cast<double>(v.millisecondsSinceEpoch));
          putU8(out, v.utc ? 1 : 0);
        } else if constexpr (std::is_same_v<T, BoxBigInt>) {
          if (!isBigIntDigits(v.digits)) throw BoxValueError("big integer is not decimal digits");
          putU8(out, kBigInt);
          putShortName(out, v.digits, "big integer");
        }
      },
      value.data);
}

// Reads a frame's bytes; every overrun is a decoding error.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }

  void need(std::size_t n, const char* what) const {
    // Compares with what is left rather than adding to pos_, so a huge n cannot wrap round. pos_
    // moves only after this test and thus stays within the frame.
    if (n > remaining()) throw BoxFormatError(std::string(what) + " runs past the end of the frame");
  }
  std::uint8_t u8(const char* what) {
    need(1, what);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint32_t u32(const char* what) {
    need(4, what);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  double f64(const char* what) {
    need(8, what);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return std::bit_cast<double>(v);
  }
  std::string_view take(std::size_t n, const char* what) {
    need(n, what);
    auto out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::string_view checkedText(std::size_t n, const char* what) {
    auto raw = take(n, what);
    if (!isValidUtf8(raw)) throw BoxFormatError(std::string(what) + " is not valid UTF-8");
    return raw;
  }
  // A count of elements each at least `unit` bytes long must fit in what is left.
  std::uint32_t count(std::size_t unit, const char* what) {
    auto n = u32(what);
    // Checked before the caller reserves room: with 50 bytes left, a damaged count of 1000
    // integers would need 8000 and is refused. The product is formed in 64 bits so that it cannot
    // wrap.
    if (static_cast<std::uint64_t>(n) * unit > remaining())
      throw BoxFormatError(std::string(what) + " count runs past the end of the frame");
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Casting a real outside the integer's range is undefined, so the ends are clamped and NaN becomes
// 0. The upper literal rounds to 2^63, the first value that no longer fits, hence the >=.
// Fractions are cut off: -2.9 gives -2.
std::int64_t integerFromReal(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// What the checking walk gives back in place of a value: nothing, so that a
// whole file can be checked without allocating.
struct Checked {};

// One walk over a key or value serves both decoding (Build) and checking, so
// both refuse exactly the same frames with the same causes.
template <bool Build>
using Read = std::conditional_t<Build, BoxValue, Checked>;

template <bool Build>
std::conditional_t<Build, BoxKey, Checked> readKey(Reader& r) {
  auto kind = r.u8("key kind");
  if (kind == 0) {
    auto n = r.u32("integer key");
    if constexpr (Build) return n;
    return {};
  }
  if (kind == 1) {
    auto n = r.u8("text key length");
    auto text = r.checkedText(n, "text key");
    if constexpr (Build) return std::string(text);
    return {};
  }
  throw BoxFormatError("unknown key kind " + std::to_string(kind));
}

// Both modes have to consume the same bytes for each kind, or the reader would stand at the wrong
// place for whatever follows. With Build false the containers below stay empty and only the reader
// moves.
template <bool Build>
Read<Build> readValue(Reader& r, int depth) {
  if (depth > kMaxDepth) throw BoxFormatError("value nested too deeply");
  auto kind = r.u8("value kind");
  switch (kind) {
    case kNull:
      return {};
    case kInt: {
      auto d = r.f64("integer");
      if constexpr (Build) return integerFromReal(d);
      return {};
    }
    case kReal: {
      auto d = r.f64("real");
      if constexpr (Build) return d;
      return {};
    }
    case kBool: {
      auto b = r.u8("boolean");
      if constexpr (Build) return b != 0;
      return {};
    }
    case kText: {
      auto n = r.u32("text length");
      auto text = r.checkedText(n, "text");
      if constexpr (Build) return std::string(text);
      return {};
    }
    case kBytes: {
      auto n = r.u32("byte list length");
      auto raw = r.take(n, "byte list");
      if constexpr (Build) return BoxBytes{{raw.begin(), raw.end()}};
      return {};
    }
    case kIntList: {
      auto n = r.count(8, "integer list");
      if constexpr (Build) {
        BoxIntList list;
        list.items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) list.items.push_back(integerFromReal(r.f64("integer list")));
        return list;
      }
      r.take(std::size_t{n} * 8, "integer list");
      return {};
    }
    case kRealList: {
      auto n = r.count(8, "real list");
      if constexpr (Build) {
        BoxRealList list;
        list.items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) list.items.push_back(r.f64("real list"));
        return list;
      }
      r.take(std::size_t{n} * 8, "real list");
      return {};
    }
    case kBoolList: {
      auto n = r.count(1, "boolean list");
      if constexpr (Build) {
        BoxBoolList list;
        list.items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) list.items.push_back(r.u8("boolean list") != 0);
        return list;
      }
      r.take(n, "boolean list");
      return {};
    }
    case kTextList: {
      auto n = r.count(4, "text list");
      BoxTextList list;
      if constexpr (Build) list.items.reserve(n);
      // count only made sure of room for the length fields, so each text's own length is tested
      // again as it is read.
      for (std::uint32_t i = 0; i < n; ++i) {
        auto len = r.u32("text list");
        auto text = r.checkedText(len, "text list element");
        if constexpr (Build) list.items.emplace_back(text);
      }
      if constexpr (Build) return list;
      return {};
    }
    case kList: {
      // One byte is the least an element can take, as a null is its kind byte alone; a map entry
      // needs two such bytes.
      auto n = r.count(1, "list");
      BoxList list;
      if constexpr (Build) list.items.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto item = readValue<Build>(r, depth + 1);
        if constexpr (Build) list.items.push_back(std::move(item));
      }
      if constexpr (Build) return list;
      return {};
    }
    case kMap: {
      auto n = r.count(2, "map");
      BoxMap map;
      if constexpr (Build) map.entries.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto key = readValue<Build>(r, depth + 1);
        auto item = readValue<Build>(r, depth + 1);
        if constexpr (Build) map.entries.emplace_back(std::move(key), std::move(item));
      }
      if constexpr (Build) return map;
      return {};
    }
    case kObjectRefs: {
      auto n = r.count(2, "object reference list");  // a text key takes two bytes at least
      auto m = r.u8("box name length");
      auto boxName = r.checkedText(m, "box name");
      BoxObjectRefs refs;
      if constexpr (Build) {
        refs.boxName = std::string(boxName);
        refs.keys.reserve(n);
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        auto key = readKey<Build>(r);
        if constexpr (Build) refs.keys.push_back(std::move(key));
      }
      if constexpr (Build) return refs;
      return {};
    }
    case kLocalDateTime: {
      auto ms = integerFromReal(r.f64("date-time"));
      if constexpr (Build) return BoxDateTime{ms, false};
      return {};
    }
    case kBigInt: {
      auto m = r.u8("big integer length");
      auto digits = r.checkedText(m, "big integer");
      if constexpr (Build) return BoxBigInt{std::string(digits)};
      return {};
    }
    case kDateTime: {
      auto ms = integerFromReal(r.f64("date-time"));
      bool utc = r.u8("date-time zone") != 0;
      if constexpr (Build) return BoxDateTime{ms, utc};
      return {};
    }
    default:
      // An unknown kind says nothing about its length, so it cannot be skipped and the frame is
      // refused.
      throw BoxFormatError("undefined value kind " + std::to_string(kind));
  }
}

// The key and value of a frame, without its length field and checksum.
std::string_view frameBody(std::string_view frame) {
  // The frame must have at least kFrameOverhead bytes, or the subtraction wraps.
  return frame.substr(4, frame.size() - kFrameOverhead);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  // zlib's length type may be narrower than size_t, so the input goes in pieces of up to 2^30
  // bytes, each continuing the running value; the result equals that of one pass. The leading ::
  // reaches zlib's function instead of this one.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
    bytes.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

// Integer keys always pass. The limit counts bytes, not characters, so 128 two-byte letters are
// already too long.
void checkKey(const BoxKey& key) {
  if (const auto* text = std::get_if<std::string>(&key)) {
    if (text->size() > kMaxTextKeyBytes)
      throw BoxKeyError("text key of " + std::to_string(text->size()) + " bytes is longer than 255 bytes");
    if (!isValidUtf8(*text)) throw BoxKeyError("text key is not valid UTF-8");
  }
}

// The layout is total length, key, value if there is one, checksum. Deleting integer key 7 gives 4
// + 5 + 4 = 13 bytes, and the length field says 13. A null value still writes its kind byte, which
// sets it apart from a deletion.
void appendFrame(std::string& out, const BoxKey& key, const std::optional<BoxValue>& value) {
  const auto start = out.size();
  try {
    putU32(out, 0);  // length, filled in below
    putKey(out, key);
    if (value) putValue(out, *value, 0);
    const auto length = out.size() - start + 4;
    if (length > std::numeric_limits<std::uint32_t>::max()) throw BoxValueError("value too large for a box frame");
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    // Comes after the length is filled in, because the checksum covers that field too.
    putU32(out, crc32(std::string_view(out).substr(start)));
  } catch (...) {
    // `out` may already hold earlier frames of a batch; they stay and only the unfinished one
    // goes.
    out.resize(start);
    throw;
  }
}

DecodedFrame decodeFrame(std::string_view frame) {
  Reader r(frameBody(frame));
  DecodedFrame decoded{readKey<true>(r), std::nullopt};
  if (r.remaining() > 0) decoded.value = readValue<true>(r, 0);
  return decoded;
}

// Returns quietly for a well-formed body and throws BoxFormatError otherwise. The length field and
// checksum play no part here.
void checkFrame(std::string_view frame) {
  Reader r(frameBody(frame));
  readKey<false>(r);
  if (r.remaining() > 0) readValue<false>(r, 0);
}

// Gives nothing for a deletion frame, whereas a stored null gives a null BoxValue. The key is
// walked only to reach the value behind it.
std::optional<BoxValue> decodeFrameValue(std::string_view frame) {
  Reader r(frameBody(frame));
  readKey<false>(r);
  if (r.remaining() == 0) return std::nullopt;
  return readValue<true>(r, 0);
}

// Skips the UTF-8 test and takes any kind but 0 as text, so it is for frames that checkFrame
// accepts. The text is a view into the frame and lasts only as long as those bytes.
FrameKey frameKey(std::string_view frame) {
  Reader r(frameBody(frame));
  if (r.u8("key kind") == 0) return FrameKey{false, r.u32("integer key"), {}};
  auto n = r.u8("text key length");
  return FrameKey{true, 0, r.take(n, "text key")};
}

bool isDeletionFrame(std::string_view frame) {
  Reader r(frameBody(frame));
  readKey<false>(r);
  return r.remaining() == 0;
}

bool isValidUtf8(std::string_view text) {
  return utf16::isValidUtf8(text);
}

}  // namespace boxcodec
}  // namespace lumarex
