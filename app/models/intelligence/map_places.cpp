#include "models/intelligence/map_places.hpp"

namespace lumarex {

std::optional<MapPlaceCell> mapPlaceCellOf(GeoPoint position, int zoom) {
  if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude)) return std::nullopt;
  const WorldPixel pixel = toWorldPixel(position, clampWebMercatorZoom(zoom));
  return MapPlaceCell{std::floor(pixel.x / kMapPlaceCellPixels), std::floor(pixel.y / kMapPlaceCellPixels)};
}

std::size_t MapPlaceCellHash::operator()(const MapPlaceCell& cell) const noexcept {
  const std::size_t a = std::hash<double>{}(cell.column);
  return a ^ (std::hash<double>{}(cell.row) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

int mapGroupingLevel(double cameraZoom) {
  if (!std::isfinite(cameraZoom)) return kWebMercatorMinZoom;
  return static_cast<int>(std::clamp(std::floor(cameraZoom), static_cast<double>(kWebMercatorMinZoom),
                                     static_cast<double>(kWebMercatorMaxZoom)));
}

}  // namespace lumarex
