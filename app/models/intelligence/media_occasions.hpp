#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_place_name.hpp"

namespace lumarex {

// What a run of pictures that belong together is: several days away, one
// day away, or a burst of pictures within a few hours.
enum class OccasionKind { trip, dayOut, event };

// "trip", "dayOut", "event".
std::string_view occasionKindName(OccasionKind kind);
// The kind with exactly that name, else none.
std::optional<OccasionKind> occasionKindFromName(std::string_view name);
// "OccasionKind.trip".
std::ostream& operator<<(std::ostream& out, OccasionKind kind);

// One detected trip, day out or event; value equality.
struct MediaOccasion {
  using Moment = localtime::Moment;

  // "occ:" and the first item's capture time in whole milliseconds.
  std::string id;
  OccasionKind kind = OccasionKind::event;
  // In capture order.
  std::vector<std::string> itemIds;
  Moment start{};
  Moment end{};
  // Distinct non-empty texts of the items' places, most frequent first, ties
  // in code-unit order.
  std::vector<std::string> towns;
  std::vector<std::string> regions;
  std::vector<std::string> countries;
  // Items with both coordinates.
  std::int64_t locatedCount = 0;
  // How many items carry each town.
  std::map<std::string, std::int64_t> townCounts;

  bool operator==(const MediaOccasion&) const = default;

  // {"id", "k", "i", "s", "e", "t"?, "r"?, "c"?, "l", "tc"?}: the three
  // place lists and "tc" only when not empty; times as local ISO 8601 text;
  // "tc" holds the ranked towns first, then any others. Appended to `out` as
  // the record text, written straight (a library's occasions hold every
  // item id once, too many to build a tree of first).
  void appendJsonText(std::string& out) const;
  // The same value as a tree.
  nlohmann::ordered_json toJson() const;
  // None unless "id", "s" and "e" are texts, "k" names a kind and both
  // times parse; lists keep their text elements, "l" and the counts of
  // "tc" are truncated numbers. Never throws. The second form moves the
  // texts out of `object`.
  static std::optional<MediaOccasion> fromJson(const nlohmann::json& object);
  static std::optional<MediaOccasion> fromJson(nlohmann::json&& object);
};

// "MediaOccasion(occ:1, trip, 12 items)".
std::ostream& operator<<(std::ostream& out, const MediaOccasion& occasion);

// One library item as the detection sees it.
struct OccasionInput {
  std::string id;
  localtime::Moment takenAt{};
  std::optional<double> lat;
  std::optional<double> lon;
  std::optional<MediaPlaceName> place;

  // Both coordinates are there and finite.
  bool located() const;

  bool operator==(const OccasionInput&) const = default;
};

// The last detection's result as the cache keeps it.
struct CachedOccasions {
  std::vector<MediaOccasion> occasions;  // newest start first
  std::optional<HomeLocation> home;      // the home the detection used
  std::string fingerprint;

  bool operator==(const CachedOccasions&) const = default;
};

// Whole milliseconds since the epoch, rounded towards minus infinity.
std::int64_t epochMillisFloor(localtime::Moment moment);

// "occ:" and the capture time in whole milliseconds ("occ:-1" for a capture
// 1 ms before the epoch).
std::string occasionIdFor(localtime::Moment firstCapture);

// The order-independent checksum of the library's (id, capture time) pairs:
// the sum modulo 2³² of one 32-bit FNV-1a hash per item with a capture time,
// over the id's UTF-16 code units (two bytes each, low byte first) and then
// the eight bytes of the time in milliseconds, lowest first.
class OccasionIdentity {
 public:
  void add(std::string_view id, std::optional<localtime::Moment> takenAt);
  std::uint32_t value() const { return sum_; }

 private:
  std::uint32_t sum_ = 0;
};

// The text that tells whether a cached detection still fits the library:
// "v2:count:located:named:newest[:home=lat,lon][:id=hex]", with newest in
// whole milliseconds or "none", the override's reals in their record form
// ("52.0") and the identity in lower-case hexadecimal, left out when 0.
std::string occasionFingerprint(const std::optional<HomeLocation>& homeOverride, std::uint32_t identity,
                                std::int64_t itemCount, std::int64_t locatedCount, std::int64_t namedCount,
                                std::optional<localtime::Moment> newest);

// 1 January 1980, 00:00 local time: anything captured earlier has no real
// date and takes no part in home or occasion detection.
localtime::Moment earliestPlausibleCapture();
bool hasRealDate(const OccasionInput& input);

// year × 10000 + month × 100 + day of the local calendar date.
std::int32_t dayKey(localtime::Moment moment);

}  // namespace lumarex

template <>
struct std::hash<lumarex::MediaOccasion> {
  // Leaves out the town counts.
  std::size_t operator()(const lumarex::MediaOccasion& occasion) const noexcept;
};
