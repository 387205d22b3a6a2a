// lumarex-codec: shows the bytes of the standard message codec.
//   lumarex-codec encode TEXT   prints the hex bytes of a value in text form
//   lumarex-codec decode HEX    prints the text form of the encoded value
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/standard_codec.hpp"
#include "engine/value_text.hpp"

namespace {

using lumarex::engine::Bytes;

int usage() {
  std::fputs(
      "usage: lumarex-codec encode TEXT\n"
      "       lumarex-codec decode HEX\n"
      "TEXT: null, true, false, 42, 1.5, \"text\", u8[..], i32[..], i64[..], f32[..], f64[..], [a, b], {k: v}\n",
      stderr);
  return 2;
}

// Takes both letter cases, so 'b' and 'B' give 11. The -1 can't be mistaken for a digit, and
// parseHex turns it into a refusal.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs digits through `high`, which holds the first digit of a byte, or -1 between bytes.
// Separators may stand only between bytes: "0a:ff" gives 10 and 255, while "0 a" is refused. On a
// refusal `out` may already hold the bytes read so far.
bool parseHex(const std::string& text, Bytes& out) {
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == ':') {
      if (high >= 0) return false;
      continue;
    }
    int d = hexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  // An odd number of digits leaves `high` set and fails here. Text without digits succeeds with no
  // bytes.
  return high < 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "encode") {
      Bytes bytes = lumarex::engine::StandardMessageCodec::instance().encode(lumarex::engine::parseValue(argv[2]));
      std::string out;
      static const char* hex = "0123456789abcdef";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        // Bytes are unsigned, so both halves index 0 to 15: 167 prints as "a7".
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
      }
      std::printf("%s\n", out.c_str());
      return 0;
    }
    if (command == "decode") {
      Bytes bytes;
      if (!parseHex(argv[2], bytes)) {
        std::fprintf(stderr, "lumarex-codec: not a sequence of hex bytes\n");
        return 1;
      }
      // An empty or separator-only argument passes parseHex, so it needs its own message.
      if (bytes.empty()) {
        std::fprintf(stderr, "lumarex-codec: no bytes to decode\n");
        return 1;
      }
      auto value = lumarex::engine::StandardMessageCodec::instance().decode(bytes);
      std::printf("%s\n", lumarex::engine::formatValue(value).c_str());
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumarex-codec: %s\n", e.what());
    return 1;
  }
  // Reached by an unknown command, which exits 2; bad input exits 1.
  return usage();
}
