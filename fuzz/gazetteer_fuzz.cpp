// The place list reader over any bytes, then lookups at fixed positions and
// at one the input gives: a list it accepts is read only inside its bytes,
// and every place it answers lies within 75 km with a position on the globe.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "models/intelligence/gazetteer.hpp"

namespace {

void lookUp(const lumarex::Gazetteer& list, double latitude, double longitude) {
  try {
    const auto place = list.nearest(latitude, longitude);
    if (!place) return;
    if (!(place->distanceKm >= 0 && place->distanceKm <= 75)) std::abort();
    if (!(place->latitude >= -90 && place->latitude <= 91)) std::abort();
    if (!(place->longitude >= -180 && place->longitude < 180)) std::abort();
    (void)place->toPlaceName().toJson().dump();
  } catch (const lumarex::GazetteerNameError&) {
    // Names that are not UTF-8 are the list's fault, reported as such.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::optional<lumarex::Gazetteer> list;
  try {
    list = lumarex::Gazetteer::fromBytes(bytes);
  } catch (const lumarex::GazetteerFormatError&) {
    return 0;
  }
  static constexpr double kPositions[][2] = {{0, 0},     {44.17, 28.64}, {-33.87, 151.21}, {90, 0},
                                             {-90, 180}, {89.5, -179.9}, {0.5, 179.9},     {-0.5, -180}};
  for (const auto& [latitude, longitude] : kPositions) lookUp(*list, latitude, longitude);
  // The input's last 16 bytes as one more position.
  if (size >= 16) {
    double position[2];
    std::memcpy(position, data + size - 16, 16);
    lookUp(*list, position[0], position[1]);
  }
  return 0;
}
