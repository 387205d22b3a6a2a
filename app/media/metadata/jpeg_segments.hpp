#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The walk over a JPEG's marker segments that the metadata readers share.
namespace lumarex::metadata {

// One marker segment: its marker byte and the payload after the length.
struct JpegSegment {
  std::uint8_t marker = 0;
  std::string_view payload;
};

// Calls `visit` for each marker segment with a length of `jpeg` (which must
// begin 0xFF 0xD8) in file order, until it answers false. The walk steps
// from offset 2 while 4 bytes remain; a byte other than 0xFF there ends it,
// fill bytes are skipped, markers 0x01 and 0xD0 to 0xD7 have no length,
// 0xD9 and 0xDA (the image data) end it, and so does a length below 2 or a
// payload running past the end.
template <typename Visit>
void forEachJpegSegment(std::string_view jpeg, Visit&& visit) {
  auto at = [jpeg](std::size_t i) { return static_cast<std::uint8_t>(jpeg[i]); };
  if (jpeg.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return;
  std::size_t offset = 2;
  while (jpeg.size() - offset >= 4) {
    if (at(offset) != 0xFF) return;
    while (offset < jpeg.size() && at(offset) == 0xFF) ++offset;
    if (offset >= jpeg.size()) return;
    const std::uint8_t marker = at(offset++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return;
    if (jpeg.size() - offset < 2) return;
    const std::size_t length = (static_cast<std::size_t>(at(offset)) << 8) | at(offset + 1);
    if (length < 2) return;
    offset += 2;
    const std::size_t payload = length - 2;
    if (jpeg.size() - offset < payload) return;
    if (!visit(JpegSegment{marker, jpeg.substr(offset, payload)})) return;
    offset += payload;
  }
}

}  // namespace lumarex::metadata
