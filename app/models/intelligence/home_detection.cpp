/*
 * Finds where a person lives by counting distinct capture days per area. Items are first dropped
 * into a grid of cells, each of which keeps running sums, a set of days and place tallies. The
 * cells are then ranked, cut to the best few and merged where the grid split one area between
 * neighbours. Both public queries run this whole clustering anew and differ only in how many
 * clusters they take and whether they demand a minimum of days.
 */
#include "models/intelligence/home_detection.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/utf16.hpp"
#include "models/intelligence/geo_distance.hpp"

namespace lumarex {

namespace {

double intoLongitudeRange(double x) {
  // 190 becomes -170, and 180 becomes -180.
  return x - 360 * std::floor((x + 180) / 360);
}

// A cell's row and column, kept as reals: a far-off coordinate gives a far-off
// cell and never an integer overflow.
struct CellKey {
  double row = 0;
  double column = 0;
  bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& key) const noexcept {
    const std::size_t a = std::hash<double>{}(key.row);
    // The second hash is mixed with shifted copies of the first, so swapping row and column
    // normally gives another hash.
    return a ^ (std::hash<double>{}(key.column) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

}  // namespace

void HomeCell::add(const OccasionInput& input, double lat, double lon) {
  // A set, so many pictures from one day count as one day, while count_ still rises with each.
  dayKeys_.insert(dayKey(input.takenAt));
  latSum_ += lat;
  lonSum_ += lon;
  count_ += 1;
  // An item without a place still counts towards the days and the centroid.
  if (input.place) {
    auto it = std::find_if(placeCounts_.begin(), placeCounts_.end(),
                           [&](const auto& tally) { return tally.first == *input.place; });
    if (it == placeCounts_.end()) {
      placeCounts_.emplace_back(*input.place, 1);
    } else {
      it->second += 1;
    }
  }
}

void HomeCell::absorb(const HomeCell& other) {
  // A union: a day present in both cells counts once, so the merged days can be fewer than the two
  // numbers added.
  dayKeys_.insert(other.dayKeys_.begin(), other.dayKeys_.end());
  latSum_ += other.latSum_;
  double shift = 0;
  if (count_ >= 1 && other.count_ >= 1) {
    // Compares the raw means, so it must run before lonSum_ and count_ change. With means of 179.9
    // here and -179.9 there, d is -359.8 and the other's items count as 180.1, giving a mean near
    // 180 instead of near 0.
    const double d = other.lonSum_ / static_cast<double>(other.count_) - lonSum_ / static_cast<double>(count_);
    if (d > 180) shift = -360;
    if (d < -180) shift = 360;
  }
  lonSum_ += other.lonSum_ + shift * static_cast<double>(other.count_);
  count_ += other.count_;
  for (const auto& [place, tally] : other.placeCounts_) {
    auto it =
        std::find_if(placeCounts_.begin(), placeCounts_.end(), [&](const auto& own) { return own.first == place; });
    if (it == placeCounts_.end()) {
      placeCounts_.emplace_back(place, tally);
    } else {
      it->second += tally;
    }
  }
}

double HomeCell::meanLatitude() const {
  return count_ == 0 ? 0 : latSum_ / static_cast<double>(count_);
}

double HomeCell::longitude() const {
  // Shifted sums can carry the mean past the meridian, so it is wrapped here: 180.1 reads as
  // -179.9.
  return count_ == 0 ? 0 : intoLongitudeRange(lonSum_ / static_cast<double>(count_));
}

std::optional<MediaPlaceName> HomeCell::modalPlace() const {
  const std::pair<MediaPlaceName, std::int64_t>* best = nullptr;
  std::string bestLabel;
  for (const auto& tally : placeCounts_) {
    if (!best || tally.second > best->second) {
      best = &tally;
      bestLabel = tally.first.label();
    } else if (tally.second == best->second) {
      std::string label = tally.first.label();
      // Labels are compared only on equal tallies. If the labels are equal too, the place met
      // first stays.
      if (utf16::less(label, bestLabel)) {
        best = &tally;
        bestLabel = std::move(label);
      }
    }
  }
  if (!best) return std::nullopt;
  return best->first;
}

HomeLocation HomeCell::toHome() const {
  HomeLocation home;
  home.lat = meanLatitude();
  home.lon = longitude();
  home.days = static_cast<std::int64_t>(days());
  home.place = modalPlace();
  return home;
}

bool bestHomeFirst(const HomeCell& a, const HomeCell& b) {
  if (a.days() != b.days()) return a.days() > b.days();
  if (a.count() != b.count()) return a.count() > b.count();
  if (a.meanLatitude() != b.meanLatitude()) return a.meanLatitude() < b.meanLatitude();
  return a.longitude() < b.longitude();
}

std::vector<HomeCell> homeClusters(const std::vector<OccasionInput>& inputs) {
  const auto earliest = earliestPlausibleCapture();
  std::vector<HomeCell> cells;
  std::unordered_map<CellKey, std::size_t, CellKeyHash> byKey;
  for (const auto& input : inputs) {
    if (!input.located() || input.takenAt < earliest) continue;
    const double lat = *input.lat;
    const double lon = *input.lon;
    const double row = std::floor(lat / kHomeCellDegrees);
    // The width is taken at the middle of the row, so all items of a row share the same column
    // borders. Near latitude 60 a cell is about 0.45 degrees of longitude wide, against 0.226 at
    // the equator.
    const double width = kHomeCellDegrees / cosLatitudeFor((row + 0.5) * kHomeCellDegrees);
    const CellKey key{row, std::floor(lon / width)};
    // Holds an index and not a pointer, because cells moves its elements as it grows. A new key's
    // index is the old size, which the emplace_back below makes valid.
    auto [it, added] = byKey.try_emplace(key, cells.size());
    if (added) cells.emplace_back();
    cells[it->second].add(input, lat, lon);
  }
  if (cells.empty()) return cells;
  // Stable: cells that tie on every rule keep the order they were first met.
  std::stable_sort(cells.begin(), cells.end(), bestHomeFirst);
  // The sort has made the indices in byKey stale; the map must not be used from here on. The cut
  // also bounds the pairwise merging below.
  if (cells.size() > kHomeClustersKept) cells.resize(kHomeClustersKept);

  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t j = 0; j < cells.size() && !merged; ++j) {
      for (std::size_t k = j + 1; k < cells.size(); ++k) {
        const double distance = approximateDistanceKm(cells[j].meanLatitude(), cells[j].longitude(),
                                                      cells[k].meanLatitude(), cells[k].longitude());
        if (distance <= kHomeMergeKm) {
          // The earlier, better ranked cell survives. Its centroid moves and later indices shift,
          // so the scan restarts from the first pair; each merge removes a cell, so the loop ends.
          cells[j].absorb(cells[k]);
          cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k));
          merged = true;
          break;
        }
      }
    }
  }
  // Merging adds days and items and moves centroids, so the earlier ranking may no longer hold.
  std::stable_sort(cells.begin(), cells.end(), bestHomeFirst);
  return cells;
}

std::optional<HomeLocation> detectHome(const std::vector<OccasionInput>& inputs) {
  const auto clusters = homeClusters(inputs);
  // The emptiness test must come first, as front() on an empty vector is undefined.
  if (clusters.empty() || clusters.front().days() < kHomeMinimumDays) return std::nullopt;
  return clusters.front().toHome();
}

std::vector<HomeLocation> homeCandidates(const std::vector<OccasionInput>& inputs) {
  const auto clusters = homeClusters(inputs);
  std::vector<HomeLocation> out;
  for (std::size_t i = 0; i < clusters.size() && i < kHomeCandidates; ++i) out.push_back(clusters[i].toHome());
  return out;
}

}  // namespace lumarex
