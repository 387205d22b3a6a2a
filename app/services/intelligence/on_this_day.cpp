/*
 * Picks the library items taken on today's month and day in earlier years, and joins items with
 * their stored locations for occasion detection. The selection narrows in steps: a cheap UTC date
 * test, the exact local date, then, under a limit, places dealt out over the years and spread
 * within each year's day. These steps pass along pointers into the caller's item list and copy
 * whole items only at the end. The final sort alone sets the order of the result.
 */
#include "services/intelligence/on_this_day.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/utf16.hpp"
#include "repositories/media_location_repository.hpp"

namespace lumarex {

namespace {

// The distance of an item from the picks before the first pick.
constexpr std::int64_t kNoPickYetMs = 1'000'000'000'000;

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month times 100 plus day, so 28 February is 228 and 31 December is 1231; the year plays no part.
int monthDayKey(const std::chrono::year_month_day& date) {
  return static_cast<int>(static_cast<unsigned>(date.month()) * 100 + static_cast<unsigned>(date.day()));
}

// The month-and-day keys of the UTC dates on which an item taken on a local
// `month`/`day` can lie: a local date is never more than a day from the UTC
// one, so every other item is passed over without a time zone lookup.
void addUtcNeighbours(std::vector<int>& keys, int month, int day) {
  using namespace std::chrono;
  // A leap and a common year together cover both calendars around the end of February: 1 March
  // gets 229 from 2000 and 228 from 2001. Keys added twice do no harm, as the list is only
  // searched.
  for (const int year : {2000, 2001}) {
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // 29 February does not exist in 2001, so only 2000 adds keys for it.
    if (!date.ok()) continue;
    for (const int delta : {-1, 0, 1}) keys.push_back(monthDayKey(year_month_day{sys_days(date) + days(delta)}));
  }
}

struct Candidate {
  const AlbumMediaItem* item = nullptr;
  int yearsAgo = 1;
};

// Capture time, then file name, then id, in code-unit order.
bool byTimeThenName(const Candidate& a, const Candidate& b) {
  if (*a.item->takenAt != *b.item->takenAt) return *a.item->takenAt < *b.item->takenAt;
  if (const int order = utf16::compare(a.item->fileName, b.item->fileName); order != 0) return order < 0;
  return utf16::less(a.item->id, b.item->id);
}

std::int64_t viewsOf(const MediaViewCounts& counts, const AlbumMediaItem& item) {
  auto it = counts.find(item.id);
  return it == counts.end() ? 0 : it->second;
}

// Each further pick is the item farthest from its nearest pick so far. With items at 8:00, 9:00,
// 12:00 and 20:00, 9:00 viewed most and a quota of 3, it takes 9:00, then 20:00 (11 hours away),
// then 12:00 (3 hours from 9:00, against 1 hour for 8:00).
std::vector<Candidate> spreadAcrossTheDay(std::vector<Candidate> group, std::size_t quota,
                                          const MediaViewCounts& viewCounts) {
  if (quota < 1) return {};
  if (quota >= group.size()) return group;
  std::stable_sort(group.begin(), group.end(), byTimeThenName);
  std::size_t first = 0;
  for (std::size_t i = 1; i < group.size(); ++i) {
    // Only strictly more views replace the choice, so a tie, or no views at all, goes to the
    // earliest item.
    if (viewsOf(viewCounts, *group[i].item) > viewsOf(viewCounts, *group[first].item)) first = i;
  }
  std::vector<std::int64_t> distance(group.size(), kNoPickYetMs);
  std::vector<bool> picked(group.size(), false);
  std::vector<Candidate> picks;
  std::size_t pick = first;
  while (true) {
    picked[pick] = true;
    picks.push_back(group[pick]);
    if (picks.size() >= quota) break;
    const auto pickTime = *group[pick].item->takenAt;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const auto gap =
          std::chrono::duration_cast<std::chrono::milliseconds>(*group[i].item->takenAt - pickTime).count();
      // Holds the gap to the nearest pick, so each round needs to compare with the newest pick
      // only.
      distance[i] = std::min(distance[i], gap < 0 ? -gap : gap);
    }
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (!picked[i] && (!next || distance[i] > distance[*next])) next = i;
    }
    // Has a value here: the quota is below the group size, so an unpicked item is left whenever
    // another is needed.
    pick = *next;
  }
  return picks;
}

}  // namespace

std::vector<OnThisDayItem> selectOnThisDay(const std::vector<AlbumMediaItem>& items, localtime::Moment now,
                                           const MediaViewCounts& viewCounts, std::optional<std::size_t> limit) {
  const auto today = localtime::toLocal(now);
  const bool leapDayToo = today.month == 2 && today.day == 28 && !isLeapYear(today.year);
  std::vector<int> nearKeys;
  addUtcNeighbours(nearKeys, today.month, today.day);
  if (leapDayToo) addUtcNeighbours(nearKeys, 2, 29);
  std::vector<Candidate> candidates;
  for (const auto& item : items) {
    if (!item.takenAt) continue;
    const int utcKey = monthDayKey(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(*item.takenAt)});
    if (std::find(nearKeys.begin(), nearKeys.end(), utcKey) == nearKeys.end()) continue;
    const auto taken = localtime::toLocal(*item.takenAt);
    const int yearsAgo = today.year - taken.year;
    if (yearsAgo < 1) continue;
    const bool sameDay = taken.month == today.month && taken.day == today.day;
    if (sameDay || (leapDayToo && taken.month == 2 && taken.day == 29)) candidates.push_back({&item, yearsAgo});
  }
  // Counted before the limit applies, so a limit of 5 still gives 5 items when 10 or more qualify.
  if (candidates.size() < kOnThisDayMinimumItems) return {};

  std::vector<Candidate> kept;
  if (!limit || *limit >= candidates.size()) {
    kept = std::move(candidates);
  } else {
    std::map<int, std::vector<Candidate>> years;  // last year first
    for (const auto& candidate : candidates) years[candidate.yearsAgo].push_back(candidate);
    std::map<int, std::size_t> quotas;
    std::size_t remaining = *limit;
    // Year groups of 2, 10 and 1 items under a limit of 7 get 1, 1, 1, then 2, 2, 1; the last two
    // places go to the second group, giving 2, 4, 1.
    for (bool added = true; added && remaining > 0;) {
      added = false;
      for (const auto& [yearsAgo, group] : years) {
        if (remaining == 0) break;
        auto& quota = quotas[yearsAgo];
        if (quota < group.size()) {
          quota += 1;
          remaining -= 1;
          added = true;
        }
      }
    }
    for (auto& [yearsAgo, group] : years) {
      // A year that got no place reads as quota 0 here and yields nothing.
      for (const auto& pick : spreadAcrossTheDay(std::move(group), quotas[yearsAgo], viewCounts)) kept.push_back(pick);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
    if (a.yearsAgo != b.yearsAgo) return a.yearsAgo < b.yearsAgo;
    return byTimeThenName(a, b);
  });
  std::vector<OnThisDayItem> out;
  out.reserve(kept.size());
  for (const auto& candidate : kept) out.push_back({*candidate.item, candidate.yearsAgo});
  return out;
}

std::vector<OccasionInput> occasionInputsFor(const std::vector<AlbumMediaItem>& items,
                                             const std::unordered_map<std::string, MediaLocation>& locations) {
  std::vector<OccasionInput> inputs;
  inputs.reserve(items.size());
  for (const AlbumMediaItem& item : items) {
    if (!item.takenAt) continue;
    OccasionInput input{.id = item.id, .takenAt = *item.takenAt};
    if (const auto found = locations.find(MediaLocationRepository::keyFor(item)); found != locations.end()) {
      if (const auto& coordinates = found->second.coordinates) {
        input.lat = coordinates->latitude;
        input.lon = coordinates->longitude;
      }
      input.place = found->second.place;
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace lumarex
