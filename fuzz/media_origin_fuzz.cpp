// The origin classifier over any path and relative path (split at the
// first NUL byte).
#include <cstdint>
#include <string_view>

#include "media/metadata/media_origin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cut = text.find('\0');
  if (cut == std::string_view::npos) {
    (void)classifyMediaOrigin(text);
  } else {
    (void)classifyMediaOrigin(text.substr(0, cut), text.substr(cut + 1));
  }
  return 0;
}
