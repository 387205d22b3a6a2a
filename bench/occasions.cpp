// Occasions, home, on-this-day and map pins as a timed CLI, on one core
// (all of it runs on the UI thread): a generated library of 100,000 items
// over 15 years, 60 % of them located, made of sessions at home (a city of
// about 15 km) and of trips of two to seven days elsewhere.
//
//   1 home detection + detectOccasions, median of 5     target <= 200 ms
//   2 the fingerprint (one pass over the library, the identity checksum,
//     the text), median of 5                             target <= 20 ms
//   3 cache write and cache read on a real box, medians of 5
//                                                        targets <= 100 ms each
//   4 regroup of the located items at each zoom 0..20, median of 5 per level
//                                                        target <= 20 ms a level
//   5 selectOnThisDay with a limit of 20 and view counts, median of 5
//                                                        target <= 10 ms
//
// Prints its figures; never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "models/intelligence/home_detection.hpp"
#include "models/intelligence/map_places.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "models/intelligence/occasion_detection.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "services/intelligence/on_this_day.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;
using localtime::Moment;

constexpr int kRepeats = 5;
constexpr int kItems = 100'000;

// A linear congruential generator with a fixed start state, so every run builds the same library
// and figures from different runs can be compared. Each draw advances the state: adding, removing
// or reordering a call in generate changes all the items after it.
class Random {
 public:
  std::uint32_t next() {
    // The arithmetic is unsigned and wraps at 64 bits by definition. The high bits are returned
    // because the low bits of such a generator repeat after short periods.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  double uniform() { return next() / 4294967296.0; }

 private:
  std::uint64_t state_ = 0x0CCA5105;
};

struct Destination {
  double lat;
  double lon;
  MediaPlaceName place;
};

// generate picks an entry with below(8), so that number has to change with the length of this
// list: an added entry would never be chosen, and a removed one would be read past the end.
const std::vector<Destination> kDestinations = {
    {48.2082, 16.3738, {"Vienna", "Wien", "AT", "Austria"}},
    {41.3874, 2.1686, {"Barcelona", "Catalonia", "ES", "Spain"}},
    {45.4642, 9.19, {"Milan", "Lombardy", "IT", "Italy"}},
    {54.3233, 10.1228, {"Kiel", "Schleswig-Holstein", "DE", "Germany"}},
    {47.3769, 8.5417, {"Zurich", "Zurich", "CH", "Switzerland"}},
    {55.6761, 12.5683, {"Copenhagen", "Capital", "DK", "Denmark"}},
    {-33.8688, 151.2093, {"Sydney", "New South Wales", "AU", "Australia"}},
    {64.1466, -21.9426, {"Reykjavik", "Capital", "IS", "Iceland"}},
};
const Destination kHome{52.52, 13.405, {"Berlin", "Berlin", "DE", "Germany"}};

// items, located and named run in parallel, one entry per item at the same index. inputs is
// shorter, because undated items are left out, so its indexes don't match the others.
struct Library {
  std::vector<AlbumMediaItem> items;
  std::vector<OccasionInput> inputs;  // the dated items
  std::vector<bool> located;
  std::vector<bool> named;
};

Moment localAt(int year, int month, int day, int hour, int minute) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  civil.minute = minute;
  return localtime::fromLocal(civil);
}

// Each turn of the outer loop makes one session, which is a single day at home or a trip, and puts
// it in an album of its own.
Library generate() {
  Random random;
  Library library;
  Moment t = localAt(2010, 1, 1, 9, 0);
  int album = 0;
  while (static_cast<int>(library.items.size()) < kItems) {
    // Two sessions in ten are trips, and these last 2 + 0..5 days.
    const bool trip = random.below(10) < 2;
    const Destination& where = trip ? kDestinations[static_cast<std::size_t>(random.below(8))] : kHome;
    const int days = trip ? 2 + random.below(6) : 1;
    ++album;
    for (int day = 0; day < days; ++day) {
      const int pictures = 4 + random.below(trip ? 40 : 25);
      // Pictures start up to 599 minutes after the day's base time. The longest trip day has 43
      // pictures at most 619 s apart, about 7.4 hours, so it ends within 17.4 hours and doesn't
      // run into the trip's next day.
      Moment at = t + std::chrono::hours(24 * day) + std::chrono::minutes(random.below(600));
      // The total is tested here as well, so the library stops at exactly kItems even in the
      // middle of a session.
      for (int i = 0; i < pictures && static_cast<int>(library.items.size()) < kItems; ++i) {
        at += std::chrono::seconds(20 + random.below(600));
        AlbumMediaItem item;
        item.albumId = "album-" + std::to_string(album);
        item.fileName = "IMG_" + std::to_string(library.items.size()) + ".jpg";
        item.relativePath = item.fileName;
        item.id = item.albumId + "::" + item.fileName;
        item.path = "/library/" + item.albumId + "/" + item.fileName;
        item.type = random.below(10) == 0 ? AlbumMediaType::video : AlbumMediaType::image;
        // About one item in 200 has no date. It stays in items but gets no entry in inputs.
        item.takenAt = random.below(200) == 0 ? std::nullopt : std::optional(at);
        const bool located = random.below(10) < 6;
        // The id is copied, not moved, because the item itself is stored further down and still
        // needs it.
        OccasionInput input{item.id, at, std::nullopt, std::nullopt, std::nullopt};
        if (located) {
          const double spread = trip ? 0.05 : 0.12;
          input.lat = where.lat + (random.uniform() - 0.5) * spread;
          input.lon = where.lon + (random.uniform() - 0.5) * spread * 1.6;
          // Nine in ten located items get a name, so about 54 % of all items are named, and a
          // named item is always located.
          if (random.below(10) < 9) input.place = where.place;
        }
        library.located.push_back(located);
        // The place has to be read before input is moved from on the next line; likewise takenAt
        // is tested there before item is moved.
        library.named.push_back(input.place.has_value());
        if (item.takenAt) library.inputs.push_back(std::move(input));
        library.items.push_back(std::move(item));
      }
    }
    // The next session: most often a day or two later, sometimes the same day.
    t += std::chrono::hours(random.below(3) == 0 ? 5 : 24 * (days + random.below(4)));
  }
  return library;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with five
// runs the result is index 2, and an even count would give the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The work runs kRepeats times and hands results back through captured variables, so they hold
// what the last run left. It must therefore give the same result when repeated.
double timed(const std::function<void()>& work) {
  std::vector<double> runs;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Clock::now();
    work();
    runs.push_back(bench::milliseconds(Clock::now() - start));
  }
  return median(runs);
}

// The unrounded time is compared, so 20.004 against a target of 20 prints as 20.00 and still
// counts as missed.
void figure(const char* name, double ms, double target) {
  std::printf("%-44s %9.2f ms   target <= %5.0f ms  %s\n", name, ms, target, ms <= target ? "met" : "MISSED");
}

}  // namespace

int main() {
  bench::restrictToFirstCores(1);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // The time zone is set before this call because generate turns local times into instants, and
  // the repeated-hour count below depends on that zone's clock changes.
  const Library library = generate();
  std::printf("occasions: %zu items, %zu dated, over 2010..%d\n", library.items.size(), library.inputs.size(),
              localtime::toLocal(*library.items.back().takenAt).year);

  std::vector<MediaOccasion> occasions;
  std::optional<HomeLocation> home;
  // Detection needs the home found just before it, so both are timed as one step. Their results
  // are kept for the cache measurements.
  figure("home detection + detectOccasions", timed([&] {
           home = detectHome(library.inputs);
           occasions = detectOccasions(library.inputs, home);
         }),
         200);
  std::printf("  home %s, %zu days; %zu occasions\n", home && home->place ? home->place->town.c_str() : "none",
              home ? static_cast<std::size_t>(home->days) : 0, occasions.size());

  std::string fingerprint;
  figure("fingerprint", timed([&] {
           // All the state is created inside the timed work, so each repeat starts from zero
           // instead of adding to the run before.
           OccasionIdentity identity;
           std::int64_t located = 0;
           std::int64_t named = 0;
           std::optional<Moment> newest;
           for (std::size_t i = 0; i < library.items.size(); ++i) {
             const auto& item = library.items[i];
             identity.add(item.id, item.takenAt);
             located += library.located[i] ? 1 : 0;
             named += library.named[i] ? 1 : 0;
             // Needs a comparison for each item, since the last item need not be the newest and
             // may have no date.
             if (item.takenAt && (!newest || *item.takenAt > *newest)) newest = item.takenAt;
           }
           fingerprint = occasionFingerprint(std::nullopt, identity.value(),
                                             static_cast<std::int64_t>(library.items.size()), located, named, newest);
         }),
         20);

  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/lumarex-occasions-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  {
    // The inner block destroys the cache, the opener and the lock, in that order, before the
    // directory under them is deleted.
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    MediaOccasionCache cache(opener);
    const CachedOccasions cached{occasions, home, fingerprint};
    figure("cache write", timed([&] { runUntilComplete(cache.write(cached)); }), 100);
    std::optional<CachedOccasions> read;
    // Reads with the fingerprint that was just written, so a hit is expected; the write has to
    // come first.
    figure("cache read", timed([&] { read = runUntilComplete(cache.read(fingerprint)); }), 100);
    // Local times carry no offset in the stored form, so a time in the hour
    // repeated when the clocks go back reads back as its first instant.
    const auto keepsTime = [](Moment t) { return localtime::parse(localtime::formatLocal(t)) == t; };
    std::size_t differ = 0;
    std::size_t repeatedHour = 0;
    // On a miss the loop doesn't run and both counts stay 0. On a hit, more differing occasions
    // than ones with a repeated hour would mean that something besides the offset was lost.
    for (std::size_t i = 0; read && i < occasions.size() && i < read->occasions.size(); ++i) {
      differ += read->occasions[i] == occasions[i] ? 0 : 1;
      repeatedHour += keepsTime(occasions[i].start) && keepsTime(occasions[i].end) ? 0 : 1;
    }
    std::printf(
        "  entry of %zu bytes; read back: %s, %zu of %zu occasions differ, %zu with a time in a repeated hour\n",
        cachedOccasionsText(cached).size(), read ? "a hit" : "A MISS", differ, occasions.size(), repeatedHour);
  }
  fs::remove_all(dir);

  std::vector<GeoPoint> located;
  for (const auto& input : library.inputs) {
    // located() is checked before the two optionals are dereferenced. The points come from inputs,
    // so undated items are not on the map.
    if (input.located()) located.push_back({*input.lat, *input.lon});
  }
  double worst = 0;
  int worstLevel = 0;
  std::size_t groupsAtWorst = 0;
  for (int zoom = kWebMercatorMinZoom; zoom <= kWebMercatorMaxZoom; ++zoom) {
    std::size_t groups = 0;
    // Each level gets a median of its own, and the figure printed is the largest of these, not an
    // average over the levels.
    const double ms = timed([&] {
      groups = groupIntoPlaces(
                   located, [](const GeoPoint& p) { return p; }, zoom)
                   .size();
    });
    // The strict comparison keeps the lowest zoom when two levels tie.
    if (ms > worst) {
      worst = ms;
      worstLevel = zoom;
      groupsAtWorst = groups;
    }
  }
  figure("regroup, slowest level", worst, 20);
  std::printf("  %zu located items; slowest at zoom %d with %zu groups\n", located.size(), worstLevel, groupsAtWorst);

  // A day of the year with pictures in most years.
  const Moment now = localAt(2025, 7, 14, 10, 0);
  MediaViewCounts views;
  // Every seventh item gets a count from 0 to 12 and the others have no entry, so both a missing
  // count and a stored zero occur: item 14 has 1, item 91 has 0.
  for (std::size_t i = 0; i < library.items.size(); i += 7)
    views[library.items[i].id] = static_cast<std::int64_t>(i % 13);
  std::size_t shown = 0;
  std::size_t qualifying = 0;
  figure("selectOnThisDay, limit 20", timed([&] { shown = selectOnThisDay(library.items, now, views, 20).size(); }),
         10);
  // Called again without the limit and outside the timing, to show how many items the 20 were
  // chosen from.
  qualifying = selectOnThisDay(library.items, now, views).size();
  std::printf("  %zu shown of %zu qualifying\n", shown, qualifying);
  return 0;
}
