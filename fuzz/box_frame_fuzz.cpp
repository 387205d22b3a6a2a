// The box codec's frame decoder over any frame body (the length and checksum
// around it made good, as the file reader checks them before decoding), and
// encoding what it decoded: a second round gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_errors.hpp"

namespace {

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex;
  std::string frame;
  putU32(frame, static_cast<std::uint32_t>(size + boxcodec::kFrameOverhead));
  frame.append(reinterpret_cast<const char*>(data), size);
  putU32(frame, boxcodec::crc32(frame));
  boxcodec::DecodedFrame decoded;
  try {
    decoded = boxcodec::decodeFrame(frame);
  } catch (const BoxFormatError&) {
    return 0;
  }
  std::string once;
  try {
    boxcodec::appendFrame(once, decoded.key, decoded.value);
  } catch (const BoxKeyError&) {
    return 0;
  } catch (const BoxValueError&) {
    return 0;
  }
  const auto again = boxcodec::decodeFrame(once);
  std::string twice;
  boxcodec::appendFrame(twice, again.key, again.value);
  if (once != twice) std::abort();
  return 0;
}
