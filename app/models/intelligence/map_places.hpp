#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/intelligence/media_place_name.hpp"
#include "models/intelligence/web_mercator.hpp"

// Pins of the map: positioned items grouped by screen cells of 64 by 64
// pixels at an integer zoom level, and the title of a group.
namespace lumarex {

inline constexpr double kMapPlaceCellPixels = 64;

// One pin: its items in input order (never empty) and their plain mean
// position.
template <typename T>
struct MapPlace {
  GeoPoint centre;
  std::vector<T> items;
};

// The cell of a position at a zoom level, as reals so that no position can
// overflow an integer; none for a position that is not finite.
struct MapPlaceCell {
  double column = 0;
  double row = 0;
  bool operator==(const MapPlaceCell&) const = default;
};
std::optional<MapPlaceCell> mapPlaceCellOf(GeoPoint position, int zoom);

struct MapPlaceCellHash {
  std::size_t operator()(const MapPlaceCell& cell) const noexcept;
};

// The groups of one regroup, found by cell: cells within ±2^31 (every
// position on the map at every level) are packed into one integer and kept
// in an open-addressed table; the rest, which only positions far past the
// world's edges reach, in a hash map of their own.
class MapPlaceCellIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Room for `expected` cells without growing.
  explicit MapPlaceCellIndex(std::size_t expected);
  // The group of `cell`; a cell not met before is given `next`.
  std::uint32_t groupOf(const MapPlaceCell& cell, std::uint32_t next);

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t group = kNone;
  };
  void grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;
  std::unordered_map<MapPlaceCell, std::uint32_t, MapPlaceCellHash> far_;
};

// The groups of the items at an integer zoom level (clamped to 0..20), in the
// order their cells were first met. Items whose position is not finite are
// left out. One pass finds every item's group; a second copies each item
// once into a group whose room was reserved.
template <typename T, typename PositionOf>
std::vector<MapPlace<T>> groupIntoPlaces(const std::vector<T>& items, PositionOf&& positionOf, int zoom) {
  struct Group {
    double lat = 0;
    double lon = 0;
    std::size_t count = 0;
  };
  std::vector<std::uint32_t> groupOfItem(items.size(), MapPlaceCellIndex::kNone);
  std::vector<Group> groups;
  MapPlaceCellIndex index(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const GeoPoint position = positionOf(items[i]);
    const auto cell = mapPlaceCellOf(position, zoom);
    if (!cell) continue;
    const auto group = index.groupOf(*cell, static_cast<std::uint32_t>(groups.size()));
    if (group == groups.size()) groups.emplace_back();
    Group& sums = groups[group];
    sums.lat += position.latitude;
    sums.lon += position.longitude;
    sums.count += 1;
    groupOfItem[i] = group;
  }
  std::vector<MapPlace<T>> places(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto n = static_cast<double>(groups[g].count);
    places[g].centre = GeoPoint{groups[g].lat / n, groups[g].lon / n};
    places[g].items.reserve(groups[g].count);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (groupOfItem[i] != MapPlaceCellIndex::kNone) places[groupOfItem[i]].items.push_back(items[i]);
  }
  return places;
}

// The title of a pin.
struct PlaceTitle {
  // Distinct album titles minus one (0 for no items).
  int otherAlbums = 0;
  // The top album when the title is a town, else none.
  std::optional<std::string> subtitle;
  // The town all items with a town agree on, else the top album.
  std::string title;
  bool operator==(const PlaceTitle&) const = default;
};

// The top album is the most frequent album title (the empty text for an
// unknown album counts as a title), ties to the one met first.
template <typename T, typename AlbumTitleOf, typename PlaceOf>
PlaceTitle placeTitle(const std::vector<T>& items, AlbumTitleOf&& albumTitleOf, PlaceOf&& placeOf) {
  std::vector<std::pair<std::string, std::size_t>> albums;  // in the order first met
  std::unordered_map<std::string, std::size_t> albumIndex;
  std::optional<std::string> town;
  bool townsAgree = true;
  for (const T& item : items) {
    std::string album = albumTitleOf(item);
    auto [it, added] = albumIndex.try_emplace(album, albums.size());
    if (added) albums.emplace_back(std::move(album), 0);
    albums[it->second].second += 1;
    const std::optional<MediaPlaceName> place = placeOf(item);
    if (!place || place->town.empty()) continue;
    if (!town) {
      town = place->town;
    } else if (*town != place->town) {
      townsAgree = false;
    }
  }
  PlaceTitle out;
  if (albums.empty()) return out;
  const auto* top = &albums.front();
  for (const auto& album : albums) {
    if (album.second > top->second) top = &album;
  }
  out.otherAlbums = static_cast<int>(albums.size()) - 1;
  if (town && townsAgree) {
    out.title = *town;
    out.subtitle = top->first;
  } else {
    out.title = top->first;
  }
  return out;
}

// The grouping level of a camera zoom: its floor within 0..20.
int mapGroupingLevel(double cameraZoom);

// The pins of one item list, grouped again only when the list or the
// integer grouping level changes.
template <typename T>
class MapPlaceGrouping {
 public:
  using PositionOf = std::function<GeoPoint(const T&)>;

  explicit MapPlaceGrouping(PositionOf positionOf, int level = 3) : positionOf_(std::move(positionOf)), level_(level) {}

  // A new list: grouped at once at the current level.
  void setItems(std::vector<T> items) {
    items_ = std::move(items);
    regroup();
  }
  // Answers whether the groups were made anew.
  bool setCameraZoom(double zoom) {
    const int level = mapGroupingLevel(zoom);
    if (level == level_) return false;
    level_ = level;
    regroup();
    return true;
  }
  int level() const { return level_; }
  const std::vector<MapPlace<T>>& places() const { return places_; }

 private:
  void regroup() { places_ = groupIntoPlaces(items_, positionOf_, level_); }

  PositionOf positionOf_;
  int level_;
  std::vector<T> items_;
  std::vector<MapPlace<T>> places_;
};

}  // namespace lumarex
