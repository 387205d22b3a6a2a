/*
 * Groups dated items into occasions by sorting pointers to them once and then handling only index
 * ranges [begin, end) of that sorted list. Sessions and groups are both such ranges, so each later
 * step depends on the sort and on neighbouring ranges touching. Tallies and centroids are worked
 * out per session and added up as sessions merge; the items are read again only when a group is
 * classified and built. Naming is a separate step that reads a finished occasion's ranked places
 * and town counts.
 */
#include "models/intelligence/occasion_detection.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/utf16.hpp"
#include "models/intelligence/geo_distance.hpp"

namespace lumarex {

namespace {

using Moment = localtime::Moment;
using Items = std::vector<const OccasionInput*>;

constexpr std::int64_t kSessionBreakMinutes = 360;
constexpr std::int64_t kPlaceBreakMinutes = 60;
constexpr double kPlaceBreakKm = 150;
constexpr double kAwayKm = 60;
constexpr double kAwayShare = 0.6;
// 36 hours, measured from the last item of one session to the first of the next.
constexpr std::int64_t kJoinWindowSeconds = 129'600;
constexpr double kJoinDistanceKm = 60;
constexpr std::size_t kMinimumOccasionSize = 6;
// 8 hours from first to last item; a span of exactly that length still counts as short.
constexpr std::int64_t kEventSpanSeconds = 28'800;
constexpr double kTownNamingShare = 0.6;

// The cast drops the part below a minute, so a pause of 359 min 59 s gives 359 and stays under the
// session break.
std::int64_t wholeMinutes(Moment from, Moment to) {
  return std::chrono::duration_cast<std::chrono::minutes>(to - from).count();
}

std::int64_t wholeSeconds(Moment from, Moment to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

// Wraps a longitude into [-180, 180): 190 becomes -170, and 180 itself becomes -180.
double intoLongitudeRange(double x) {
  return x - 360 * std::floor((x + 180) / 360);
}

// A range [begin, end) of the sorted items.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The centroid of some located items and how many it summarises.
struct SessionPlace {
  double lat = 0;
  double lon = 0;
  std::int64_t count = 0;

  // Longitudes are shifted to within half a turn of the first located one before averaging. For
  // 179 and -179 the second becomes 181, the mean is 180 and the result -180; a plain mean would
  // give 0, the far side of the globe.
  static SessionPlace of(const Items& items, Span span) {
    SessionPlace place;
    double latSum = 0;
    double lonSum = 0;
    double first = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const OccasionInput& item = *items[i];
      if (!item.located()) continue;
      double lon = *item.lon;
      if (place.count == 0) {
        first = lon;
      } else if (lon - first > 180) {
        lon -= 360;
      } else if (lon - first < -180) {
        lon += 360;
      }
      latSum += *item.lat;
      lonSum += lon;
      place.count += 1;
    }
    // Avoids dividing by zero. A place with count 0 has no meaningful coordinates, so callers test
    // the count before using them.
    if (place.count == 0) return place;
    place.lat = latSum / static_cast<double>(place.count);
    place.lon = intoLongitudeRange(lonSum / static_cast<double>(place.count));
    return place;
  }

  // Weights each centroid by its count: 3 items at latitude 10 and 1 at 14 give 11. An empty side
  // leaves the other unchanged.
  static SessionPlace absorb(const SessionPlace& self, const SessionPlace& other) {
    if (other.count < 1) return self;
    if (self.count < 1) return other;
    double otherLon = other.lon;
    if (otherLon - self.lon > 180) otherLon -= 360;
    if (otherLon - self.lon < -180) otherLon += 360;
    const auto a = static_cast<double>(self.count);
    const auto b = static_cast<double>(other.count);
    SessionPlace merged;
    merged.count = self.count + other.count;
    merged.lat = (self.lat * a + other.lat * b) / (a + b);
    merged.lon = intoLongitudeRange((self.lon * a + otherLon * b) / (a + b));
    return merged;
  }
};

// Reads the item's coordinates unchecked, so the item must be located. A distance of exactly 60 km
// is not yet away.
bool fartherThanAway(const OccasionInput& item, const HomeLocation& home) {
  return approximateDistanceKm(home.lat, home.lon, *item.lat, *item.lon) > kAwayKm;
}

struct AwayTally {
  std::int64_t located = 0;
  std::int64_t away = 0;
};

// Without a home, located items are still counted but `away` stays 0.
AwayTally tallyAway(const Items& items, Span span, const std::optional<HomeLocation>& home) {
  AwayTally tally;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const OccasionInput& item = *items[i];
    if (!item.located()) continue;
    tally.located += 1;
    if (home && fartherThanAway(item, *home)) tally.away += 1;
  }
  return tally;
}

// Only located items weigh in: 3 away of 5 located is 0.6 and counts as away, however many items
// have no position. The early return also prevents 0 / 0.
Awayness awaynessOf(const AwayTally& tally, const std::optional<HomeLocation>& home) {
  if (!home || tally.located == 0) return Awayness::unknown;
  const double share = static_cast<double>(tally.away) / static_cast<double>(tally.located);
  return share >= kAwayShare ? Awayness::away : Awayness::nearHome;
}

// Needs at least one item, because the first session is opened on index 0 without a check. The
// sessions are non-empty, touch each other and cover the whole list.
std::vector<Span> splitIntoSessions(const Items& items) {
  std::vector<Span> sessions;
  sessions.push_back({0, 1});
  for (std::size_t i = 1; i < items.size(); ++i) {
    const OccasionInput& previous = *items[i - 1];
    const OccasionInput& item = *items[i];
    const std::int64_t pause = wholeMinutes(previous.takenAt, item.takenAt);
    // A long pause splits on its own; a pause of 60 to 359 minutes splits only with a jump of 150
    // km between the two neighbours. After 90 minutes, 200 km splits, but if either neighbour has
    // no position the session goes on.
    const bool split = pause >= kSessionBreakMinutes ||
                       (pause >= kPlaceBreakMinutes && previous.located() && item.located() &&
                        approximateDistanceKm(*previous.lat, *previous.lon, *item.lat, *item.lon) >= kPlaceBreakKm);
    if (split) {
      sessions.push_back({i, i + 1});
    } else {
      sessions.back().end = i + 1;
    }
  }
  return sessions;
}

// A trip needs two days with at least two items each. Days with 4 and 2 items make a trip; 5 and 1
// make a day out, so a stray item after midnight does not turn an outing into a trip.
OccasionKind tripOrDayOut(const Items& items, Span span) {
  std::unordered_map<std::int32_t, int> perDay;
  for (std::size_t i = span.begin; i < span.end; ++i) perDay[dayKey(items[i]->takenAt)] += 1;
  if (perDay.size() < 2) return OccasionKind::dayOut;
  int fullDays = 0;
  for (const auto& [day, count] : perDay) fullDays += count >= 2 ? 1 : 0;
  return fullDays < 2 ? OccasionKind::dayOut : OccasionKind::trip;
}

std::optional<OccasionKind> classify(const Items& items, Span span, const std::optional<HomeLocation>& home) {
  if (span.end - span.begin < kMinimumOccasionSize) return std::nullopt;
  // Reads just the two ends of the span, which works because the items are sorted by time.
  const bool isShort = wholeSeconds(items[span.begin]->takenAt, items[span.end - 1]->takenAt) <= kEventSpanSeconds;
  const AwayTally tally = tallyAway(items, span, home);
  // With no home to measure from, a long span needs at least one located item to count as an
  // outing; otherwise it is dropped.
  if (!home) {
    if (tally.located >= 1 && !isShort) return tripOrDayOut(items, span);
    return isShort ? std::optional(OccasionKind::event) : std::nullopt;
  }
  if (tally.located == 0) return isShort ? std::optional(OccasionKind::event) : std::nullopt;
  // One item with another country code is enough, even within 60 km of home, so outings across a
  // nearby border are kept whatever the away share.
  if (home->place && !home->place->countryCode.empty()) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const auto& place = items[i]->place;
      if (place && !place->countryCode.empty() && place->countryCode != home->place->countryCode) {
        return tripOrDayOut(items, span);
      }
    }
  }
  if (awaynessOf(tally, home) == Awayness::away) return tripOrDayOut(items, span);
  // A long span that is mostly near home yields nothing, so everyday items do not become an
  // occasion.
  return isShort ? std::optional(OccasionKind::event) : std::nullopt;
}

// The keys by count, highest first, ties in code-unit order.
std::vector<std::string> rankedKeys(const std::unordered_map<std::string, std::int64_t>& tally) {
  std::vector<std::pair<std::string, std::int64_t>> entries(tally.begin(), tally.end());
  // The map's iteration order is unspecified; the tie rule makes the ranking repeatable.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return utf16::less(a.first, b.first);
  });
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (auto& entry : entries) keys.push_back(std::move(entry.first));
  return keys;
}

MediaOccasion buildOccasion(const Items& items, Span span, OccasionKind kind) {
  std::unordered_map<std::string, std::int64_t> towns;
  std::unordered_map<std::string, std::int64_t> regions;
  std::unordered_map<std::string, std::int64_t> countries;
  MediaOccasion occasion;
  occasion.kind = kind;
  occasion.itemIds.reserve(span.end - span.begin);
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const OccasionInput& item = *items[i];
    occasion.itemIds.push_back(item.id);
    if (item.located()) occasion.locatedCount += 1;
    if (!item.place) continue;
    // Empty names are skipped so that they can neither rank nor count towards a town's share.
    if (!item.place->town.empty()) towns[item.place->town] += 1;
    if (!item.place->region.empty()) regions[item.place->region] += 1;
    if (!item.place->countryCode.empty()) countries[item.place->countryCode] += 1;
  }
  occasion.start = items[span.begin]->takenAt;
  occasion.end = items[span.end - 1]->takenAt;
  // The id is derived from the start, so the start has to be set first.
  occasion.id = occasionIdFor(occasion.start);
  occasion.towns = rankedKeys(towns);
  occasion.regions = rankedKeys(regions);
  occasion.countries = rankedKeys(countries);
  occasion.townCounts.insert(towns.begin(), towns.end());
  return occasion;
}

}  // namespace

std::vector<MediaOccasion> detectOccasions(const std::vector<OccasionInput>& inputs,
                                           const std::optional<HomeLocation>& home) {
  const Moment earliest = earliestPlausibleCapture();
  Items items;
  items.reserve(inputs.size());
  // The list points into `inputs` rather than copying; the occasions built later hold their own
  // ids and names.
  for (const auto& input : inputs) {
    if (input.takenAt >= earliest) items.push_back(&input);
  }
  std::sort(items.begin(), items.end(), [](const OccasionInput* a, const OccasionInput* b) {
    if (a->takenAt != b->takenAt) return a->takenAt < b->takenAt;
    return utf16::less(a->id, b->id);
  });
  if (items.empty()) return {};

  const std::vector<Span> sessions = splitIntoSessions(items);
  const std::size_t n = sessions.size();
  std::vector<AwayTally> tallies(n);
  std::vector<Awayness> awayness(n);
  std::vector<SessionPlace> places(n);
  for (std::size_t i = 0; i < n; ++i) {
    tallies[i] = tallyAway(items, sessions[i], home);
    awayness[i] = awaynessOf(tallies[i], home);
    places[i] = SessionPlace::of(items, sessions[i]);
  }
  // Valid from i = 1 on, since it looks at the session before.
  auto gapSeconds = [&](std::size_t i) {
    // From session i − 1's last item to session i's first.
    return wholeSeconds(items[sessions[i - 1].end - 1]->takenAt, items[sessions[i].begin]->takenAt);
  };
  std::vector<bool> continuesAway(n, false);
  // Runs backwards because each answer needs the next one. An unlocated session may join an away
  // run only if a chain of unlocated sessions, each gap within 36 hours, leads to an away session.
  // In away, unknown, unknown, away both middle sessions qualify; if the last were near home,
  // neither would.
  for (std::size_t i = n - 1; i-- > 0;) {
    continuesAway[i] =
        gapSeconds(i + 1) <= kJoinWindowSeconds &&
        (awayness[i + 1] == Awayness::away || (awayness[i + 1] == Awayness::unknown && continuesAway[i + 1]));
  }

  struct Group {
    Span span;
    std::int64_t located = 0;
    std::int64_t away = 0;
    SessionPlace place;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < n; ++i) {
    bool joins = false;
    if (i > 0 && !groups.empty() && gapSeconds(i) <= kJoinWindowSeconds) {
      const Group& group = groups.back();
      // A session near home never passes this test, so coming home ends the run. Without a home
      // `away` is 0 and only `closeBy` can join sessions.
      const bool awayRun = group.located >= 1 &&
                           static_cast<double>(group.away) / static_cast<double>(group.located) >= kAwayShare &&
                           (awayness[i] == Awayness::away || (awayness[i] == Awayness::unknown && continuesAway[i]));
      // Compares with the centroid of the whole group so far, which moves as sessions are
      // absorbed.
      const bool closeBy =
          !home && group.place.count >= 1 && places[i].count >= 1 &&
          approximateDistanceKm(group.place.lat, group.place.lon, places[i].lat, places[i].lon) <= kJoinDistanceKm;
      joins = awayRun || closeBy;
    }
    if (joins) {
      Group& group = groups.back();
      // The last group ends where session i begins, so moving its end keeps the range unbroken.
      group.span.end = sessions[i].end;
      group.located += places[i].count;
      group.away += tallies[i].away;
      group.place = SessionPlace::absorb(group.place, places[i]);
    } else {
      groups.push_back({sessions[i], places[i].count, tallies[i].away, places[i]});
    }
  }

  std::vector<MediaOccasion> occasions;
  for (const Group& group : groups) {
    if (auto kind = classify(items, group.span, home)) occasions.push_back(buildOccasion(items, group.span, *kind));
  }
  // Groups come out oldest first; this puts the newest first.
  std::stable_sort(occasions.begin(), occasions.end(),
                   [](const MediaOccasion& a, const MediaOccasion& b) { return a.start > b.start; });
  return occasions;
}

OccasionNameParts occasionNameParts(const MediaOccasion& occasion) {
  OccasionNameParts parts;
  if (!occasion.towns.empty()) {
    std::int64_t total = 0;
    // The share is taken of items with a town, not of all items. Counts of 6 and 4 give 0.6 and
    // name the first town; 5 and 4 give about 0.56 and fall through to the region.
    for (const auto& [town, count] : occasion.townCounts) total += count;
    const std::string& first = occasion.towns.front();
    if (total > 0) {
      auto it = occasion.townCounts.find(first);
      const std::int64_t firstCount = it == occasion.townCounts.end() ? 0 : it->second;
      if (static_cast<double>(firstCount) / static_cast<double>(total) >= kTownNamingShare) {
        parts.town = first;
        return parts;
      }
    } else if (occasion.towns.size() == 1) {
      parts.town = first;
      return parts;
    }
  }
  // Several regions are too many for a title, so the country is tried next, and it too must be the
  // only one.
  if (occasion.regions.size() == 1) {
    parts.region = occasion.regions.front();
  } else if (occasion.countries.size() == 1) {
    parts.countryCode = occasion.countries.front();
  }
  return parts;
}

}  // namespace lumarex
