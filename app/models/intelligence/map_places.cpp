/*
 * Assigns map positions to square screen cells and numbers the cells as groups. A position becomes
 * world pixels at a clamped zoom, then a cell, which the index looks up in its table or, when far
 * out, in its hash map. The caller supplies the number for a new cell, normally its current group
 * count.
 */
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

namespace {

constexpr double kPackedLimit = 2147483648.0;  // 2^31

std::uint64_t mixed(std::uint64_t key) {
  // The product's high bits depend on the whole key, which is why slots are picked by shifting
  // right and not by masking.
  return key * 0x9E3779B97F4A7C15ULL;
}

}  // namespace

MapPlaceCellIndex::MapPlaceCellIndex(std::size_t expected) {
  // At most half full.
  std::size_t size = 16;
  int bits = 4;
  // Keeps size equal to 2^bits: 100 expected cells give 256 slots, 8 bits and a shift of 56.
  while (size < expected * 2) {
    size *= 2;
    ++bits;
  }
  slots_.resize(size);
  shift_ = 64 - bits;
}

void MapPlaceCellIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  --shift_;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.group == kNone) continue;
    // Each slot number depends on shift_, so every entry is placed again. Keys are already
    // distinct and need no comparison.
    std::size_t at = static_cast<std::size_t>(mixed(slot.key) >> shift_);
    while (slots_[at].group != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::uint32_t MapPlaceCellIndex::groupOf(const MapPlaceCell& cell, std::uint32_t next) {
  // Must precede the casts below, which are undefined outside the 32-bit range.
  if (std::abs(cell.column) >= kPackedLimit || std::abs(cell.row) >= kPackedLimit) {
    return far_.try_emplace(cell, next).first->second;
  }
  // Passing through a signed integer gives negative cells a defined pattern: -1 becomes
  // 0xFFFFFFFF.
  const auto column = static_cast<std::uint32_t>(static_cast<std::int32_t>(cell.column));
  const auto row = static_cast<std::uint32_t>(static_cast<std::int32_t>(cell.row));
  const std::uint64_t key = (std::uint64_t{column} << 32) | row;
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(mixed(key) >> shift_);
  // Ends because at least half the slots are free. A group number equal to kNone would make a used
  // slot look empty.
  while (slots_[at].group != kNone) {
    if (slots_[at].key == key) return slots_[at].group;
    at = (at + 1) & mask;
  }
  slots_[at] = Slot{key, next};
  // With 16 slots the ninth new cell triggers growth to 32.
  if (++used_ * 2 > slots_.size()) grow();
  return next;
}

int mapGroupingLevel(double cameraZoom) {
  if (!std::isfinite(cameraZoom)) return kWebMercatorMinZoom;
  // Clamped as a double, so a huge zoom never reaches the cast.
  return static_cast<int>(std::clamp(std::floor(cameraZoom), static_cast<double>(kWebMercatorMinZoom),
                                     static_cast<double>(kWebMercatorMaxZoom)));
}

}  // namespace lumarex
