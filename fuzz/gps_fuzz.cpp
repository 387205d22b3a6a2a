// The GPS reader over any four tag texts (split at line feeds): a position
// it gives is finite and never the unset point 0,0.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/metadata/media_coordinates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarex::metadata;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  static const char* const kKeys[] = {"GPS GPSLatitude", "GPS GPSLatitudeRef", "GPS GPSLongitude",
                                      "GPS GPSLongitudeRef"};
  ExifTags tags;
  for (const char* key : kKeys) {
    const auto cut = rest.find('\n');
    tags[key] = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  // Only the upper limits are checked (a negative text passes), so the sign
  // is not bounded here.
  if (const auto at = readCoordinates(tags)) {
    if (!std::isfinite(at->latitude) || !std::isfinite(at->longitude)) std::abort();
    if (at->latitude == 0 && at->longitude == 0) std::abort();
  }
  return 0;
}
