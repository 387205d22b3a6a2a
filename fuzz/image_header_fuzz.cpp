// The header size reader over any bytes.
#include <cstdint>
#include <string_view>

#include "media/metadata/image_header_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lumarex::metadata::readImageHeaderSize(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
