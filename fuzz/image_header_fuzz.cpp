// The header size reader and the HEIF item orientation reader over any bytes.
#include <cstdint>
#include <string_view>

#include "media/metadata/heif_item_properties.hpp"
#include "media/metadata/image_header_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)lumarex::metadata::readImageHeaderSize(bytes);
  // Item 1 is the primary of most files; the first byte picks another.
  (void)lumarex::metadata::readHeifItemOrientation(bytes, 1);
  if (size > 0) (void)lumarex::metadata::readHeifItemOrientation(bytes, data[0]);
  return 0;
}
