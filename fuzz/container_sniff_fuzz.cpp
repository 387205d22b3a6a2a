// Both container sniffers over any head.
#include <cstdint>
#include <string_view>

#include "media/metadata/container_sniffing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  // The view does not copy the input; substr clamps, so a head shorter than 64 or 256 bytes passes
  // whole.
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  (void)sniffImageContainerBytes(head.substr(0, 64));
  (void)sniffVideoContainerBytes(head.substr(0, 256));
  return 0;
}
