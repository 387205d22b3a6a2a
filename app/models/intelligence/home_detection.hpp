#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "models/intelligence/media_place_name.hpp"

// Home is the area of about 25 km in which located pictures were taken on
// the most distinct days. Pure and synchronous.
namespace lumarex {

// 25 km in degrees of latitude (at 110.574 km a degree): the side of a cell.
inline constexpr double kHomeCellDegrees = 25.0 / 110.574;
inline constexpr std::size_t kHomeClustersKept = 20;
inline constexpr double kHomeMergeKm = 25;
inline constexpr std::size_t kHomeMinimumDays = 20;
inline constexpr std::size_t kHomeCandidates = 5;

// A working cluster of located items.
class HomeCell {
 public:
  void add(const OccasionInput& input, double lat, double lon);
  // Takes the other's days, sums and place tallies; its longitudes are
  // shifted by 360° per item when its mean lies across the 180° meridian
  // from this one's.
  void absorb(const HomeCell& other);
  HomeLocation toHome() const;

  // The most frequent place, ties to the label first in code-unit order.
  std::optional<MediaPlaceName> modalPlace() const;
  double meanLatitude() const;
  // The mean longitude brought into [−180, 180).
  double longitude() const;
  std::size_t days() const { return dayKeys_.size(); }
  std::int64_t count() const { return count_; }

 private:
  std::unordered_set<std::int32_t> dayKeys_;
  // In the order first met.
  std::vector<std::pair<MediaPlaceName, std::int64_t>> placeCounts_;
  double latSum_ = 0;
  double lonSum_ = 0;
  std::int64_t count_ = 0;
};

// More distinct days, then more items, then the smaller mean latitude, then
// the smaller longitude.
bool bestHomeFirst(const HomeCell& a, const HomeCell& b);

// The located items with a real date in cells of about 25 km, the best 20
// merged while two centroids lie 25 km or less apart; best first.
std::vector<HomeCell> homeClusters(const std::vector<OccasionInput>& inputs);

// The best cluster once it spans at least 20 distinct days, else none.
std::optional<HomeLocation> detectHome(const std::vector<OccasionInput>& inputs);

// The best five clusters as homes, whatever their days; best first.
std::vector<HomeLocation> homeCandidates(const std::vector<OccasionInput>& inputs);

}  // namespace lumarex
