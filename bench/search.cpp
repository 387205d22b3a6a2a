// The library search as a timed CLI, on one core (the search runs on the UI
// thread): generated libraries of 10,000 and 100,000 items in 300 albums,
// 2,000 places and 15 years.
//
//   1 index build (haystacks, place names, directory), median of 9
//       target at 100,000: <= 300 ms
//   2 parse + filter per keystroke, 200 scripted queries typed one
//     character at a time: p50, p95, max
//       targets at 100,000: p95 <= 16 ms, max <= 50 ms
//   3 place suggestions per keystroke: p95
//       target: <= 2 ms
//   4 one-word queries against their peers over the same haystacks, medians
//     of 9: a bare std::string_view::find loop (the floor) and
//     `grep -c -F` under LC_ALL=C on a file of the haystacks as a whole
//     process, less grep's time on an empty file, in wall-clock time and in
//     the child's CPU time (steadier on a busy machine); with the ratios.
//
// Prints its figures; never fails.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/intelligence/media_search.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;

// An odd count makes the median a measured value: for nine, percentile computes 0.5 * 8 + 0.5 =
// 4.5 and takes index 4, the fifth smallest.
constexpr int kRepeats = 9;

// A small deterministic generator, so every run searches the same library.
class Random {
 public:
  // A linear congruential step modulo 2^64. The shift by 33 returns the top 31 bits, from 0 to
  // 2^31 - 1, because the low bits of such a generator repeat after short periods.
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Takes the remainder, giving 0 to n - 1; n must be positive, since zero would divide by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 0x5EA4C4;
};

const char* const kSyllables[] = {"ka", "lo", "mer", "san", "ti",  "ber", "gen", "ro", "va", "den", "har", "li",
                                  "mo", "ne", "sur", "tal", "vik", "za",  "ché", "ös", "ña", "bu",  "ri",  "el"};

// Joins two or three syllables drawn independently, so different places can end up with the same
// name.
std::string placeWord(Random& random) {
  std::string word;
  const int parts = 2 + random.below(2);
  for (int i = 0; i < parts; ++i) word += kSyllables[random.below(static_cast<int>(std::size(kSyllables)))];
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

const char* const kAlbumWords[] = {"Beach",  "Summer", "Wedding", "Trip",    "Garden", "Ski",    "Birthday",
                                   "Hiking", "Family", "Concert", "Harbour", "Winter", "Sommer", "Été à"};

// items and placeOf run in parallel: placeOf[i] is the place of item i, as an index into places.
// Anything that adds or reorders items must do the same to placeOf.
struct Library {
  MediaItems items;
  std::vector<std::string> albumTitles;  // by album number
  std::vector<MediaPlaceName> places;    // 2,000
  std::vector<int> placeOf;              // by item; -1 without place
};

// Everything is drawn from one generator in a fixed sequence, and count only sets how long the
// last loop runs. The library of 10,000 is therefore the beginning of the one of 100,000, with the
// same albums and places. An extra draw anywhere shifts all values after it.
Library generate(int count) {
  Random random;
  Library library;
  for (int a = 0; a < 300; ++a) {
    library.albumTitles.push_back(std::string(kAlbumWords[random.below(static_cast<int>(std::size(kAlbumWords)))]) +
                                  " " + placeWord(random) + " " + std::to_string(2010 + random.below(15)));
  }
  std::vector<MediaPlaceName> countries;
  for (int c = 0; c < 40; ++c) {
    // Gives each of the 40 countries its own two letters: 0 becomes AA, 27 becomes BB and 39
    // becomes BN.
    const std::string code{static_cast<char>('A' + c / 26 % 26), static_cast<char>('A' + c % 26)};
    // Every fifth country has a code but no name, so the index also meets places with that part
    // empty.
    countries.push_back(MediaPlaceName{"", "", code, c % 5 == 0 ? "" : placeWord(random) + "ia"});
  }
  std::vector<std::string> regions;
  for (int r = 0; r < 300; ++r) regions.push_back(placeWord(random) + (r % 3 == 0 ? " " + placeWord(random) : ""));
  for (int p = 0; p < 2000; ++p) {
    const MediaPlaceName& country = countries[static_cast<std::size_t>(random.below(40))];
    // Every seventh town is hyphenated, which the one-word query "saint" further down relies on
    // for its hits.
    library.places.push_back(MediaPlaceName{p % 7 == 0 ? "Saint-" + placeWord(random) : placeWord(random),
                                            regions[static_cast<std::size_t>(random.below(300))], country.countryCode,
                                            country.countryName});
  }
  auto items = std::make_shared<std::vector<AlbumMediaItem>>();
  items->reserve(static_cast<std::size_t>(count));
  const std::int64_t start = 1'262'304'000;  // 2010-01-01 UTC
  // 15 * 365 days are 473,040,000 seconds, so the dates end in late December 2024. The generator's
  // 31 bits reach past that, so the remainder can land anywhere in the span.
  const std::int64_t span = 15LL * 365 * 86'400;
  for (int i = 0; i < count; ++i) {
    AlbumMediaItem item;
    // lookupsOf reads the album number back from behind this six-character prefix, so the two must
    // change together.
    item.albumId = "album-" + std::to_string(random.below(300));
    const bool video = random.below(100) < 15;
    // The running number makes each file name different, so no two items share an album and path,
    // and the map from id to place in lookupsOf can tell them apart.
    item.fileName = (video ? "VID_" : (random.below(4) == 0 ? "PXL_" : "IMG_")) + std::to_string(1000 + i) +
                    (video ? ".MP4" : ".JPG");
    item.relativePath = item.fileName;
    item.id = albumMediaItemId(item.albumId, item.relativePath);
    item.path = "/home/user/Pictures/" + item.albumId + "/" + item.fileName;
    item.type = video ? AlbumMediaType::video : AlbumMediaType::image;
    item.sizeBytes = 1'000'000 + random.below(5'000'000);
    // About five items in a hundred stay without a capture time, so date queries also meet undated
    // items.
    if (random.below(100) >= 5) {
      item.takenAt = localtime::Moment(std::chrono::seconds(start + static_cast<std::int64_t>(random.next()) % span));
    }
    item.isFavorite = random.below(100) < 3;
    items->push_back(std::move(item));
    // Pushed once per item, in step with items; about three in ten get -1 and have no place.
    library.placeOf.push_back(random.below(100) < 70 ? random.below(2000) : -1);
  }
  library.items = std::move(items);
  return library;
}

struct Indexing {
  AlbumTitleFor titleFor;
  PlaceFor placeFor;
};

// Both callbacks keep a reference to library, so it must outlive the returned Indexing and may not
// be a temporary. The map of places is held by a shared pointer, so copies of the callback share
// one map instead of duplicating it.
Indexing lookupsOf(const Library& library) {
  auto placeIndex = std::make_shared<std::unordered_map<std::string, int>>();
  // The callbacks receive an item and not its position, so the position-based placeOf is turned
  // into a lookup by id here.
  for (std::size_t i = 0; i < library.items->size(); ++i) (*placeIndex)[(*library.items)[i].id] = library.placeOf[i];
  return Indexing{[&library](const AlbumMediaItem& item) -> std::optional<std::string> {
                    // "album-17" yields "17" and so title 17. This works only for ids made by
                    // generate; other text would make stoi throw.
                    return library.albumTitles[static_cast<std::size_t>(std::stoi(item.albumId.substr(6)))];
                  },
                  [&library, placeIndex](const AlbumMediaItem& item) -> std::optional<MediaPlaceName> {
                    // at() throws for an item that is not from this library, while a stored -1 is
                    // the ordinary case of an item without a place.
                    const int at = placeIndex->at(item.id);
                    if (at < 0) return std::nullopt;
                    return library.places[static_cast<std::size_t>(at)];
                  }};
}

// Picks the nearest rank from a sorted copy, so the caller's list keeps its order. With 100 values
// and p = 0.95 the index is 0.95 * 99 + 0.5 = 94.55, cut to 94. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

// 200 queries a user could type: places, album words, years, kinds, date
// phrases, file names and mixes.
std::vector<std::string> scriptedQueries(const Library& library) {
  // Starts again from the fixed seed, and the places do not depend on the item count, so libraries
  // of both sizes are searched with the same queries.
  Random random;
  const char* const kShapes[] = {"%p",        "%w",
                                 "%y",        "photos in %p",
                                 "videos %y", "%w %y",
                                 "img_1%d",   "last summer",
                                 "%p %y",     "favourites %w",
                                 "summer %y", "march %y",
                                 "pxl %p",    "beach photos in %p last summer",
                                 "%y-0%m",    "2 years ago",
                                 "%r",        "%w %p videos"};
  std::vector<std::string> queries;
  for (int q = 0; q < 200; ++q) {
    // The shapes are taken in turn: 200 queries over 18 shapes use the first two twelve times and
    // the others eleven times.
    std::string shape = kShapes[q % std::size(kShapes)];
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      // A percent sign in last position has no slot letter after it and is copied as it stands,
      // which keeps the read of the next character within the string.
      if (shape[i] != '%' || i + 1 == shape.size()) {
        text += shape[i];
        continue;
      }
      const char slot = shape[++i];
      // Drawn for every slot, even those that do not use a place, so moving it into the branches
      // would change the queries that follow.
      const MediaPlaceName& place = library.places[static_cast<std::size_t>(random.below(2000))];
      if (slot == 'p') text += place.town;
      if (slot == 'r') text += place.region;
      if (slot == 'w') text += kAlbumWords[random.below(static_cast<int>(std::size(kAlbumWords)))];
      if (slot == 'y') text += std::to_string(2010 + random.below(15));
      // Gives 1 to 9, one digit, because the shape already supplies the zero: "%y-0%m" becomes,
      // say, "2014-03".
      if (slot == 'm') text += std::to_string(1 + random.below(9));
      if (slot == 'd') text += std::to_string(random.below(100));
    }
    queries.push_back(text);
  }
  return queries;
}

// Returns what follows the last blank or tab: "beach mer" gives "mer", a text without blanks comes
// back whole, and one ending in a blank gives an empty word.
std::string currentWord(const std::string& text) {
  const std::size_t blank = text.find_last_of(" \t");
  return blank == std::string::npos ? text : text.substr(blank + 1);
}

struct ProcessTime {
  double wall = 0;
  double cpu = 0;  // user and system time of the child
};

// Adds user and system time, seconds times 1000 and microseconds divided by 1000: 1 s and 250,000
// µs make 1250 ms.
double cpuMilliseconds(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// RUSAGE_CHILDREN accumulates over the children this process has waited for, so the CPU time is
// the difference of two readings. It belongs to this grep alone only while no other child is
// reaped between them. The wall time includes starting the process, which run subtracts later.
ProcessTime timeGrep(const std::string& word, const fs::path& file) {
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const auto started = Clock::now();
  std::string out;
  // -F takes the word literally, and the double dash keeps a word that begins with a dash from
  // being read as an option.
  bench::runQuiet({"grep", "-c", "-F", "--", word, file.string()}, &out);
  const double wall = bench::milliseconds(Clock::now() - started);
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  return {wall, cpuMilliseconds(after) - cpuMilliseconds(before)};
}

void run(int count, const fs::path& scratch) {
  std::printf("== %d items\n", count);
  const Library library = generate(count);
  // lookups refers into library, so library has to be declared first and stay in place until the
  // end of the run.
  const Indexing lookups = lookupsOf(library);
  // A fixed present makes "last summer" and "2 years ago" mean the same dates in each run. It is
  // local time, so it depends on the TZ that main sets beforehand.
  const localtime::Moment now = localtime::fromLocal(localtime::CivilTime{2024, 7, 10, 12});

  // 1 index build.
  std::vector<double> builds;
  SearchIndex index;
  index.useLocale("en");
  for (int r = 0; r < kRepeats; ++r) {
    // Each repeat fills a new index, so none profits from the one before. Creating and destroying
    // it fall outside the timed span.
    SearchIndex fresh;
    const auto started = Clock::now();
    fresh.index(library.items, lookups.titleFor, lookups.placeFor);
    builds.push_back(bench::milliseconds(Clock::now() - started));
  }
  // This untimed build fills the index that the later stages query.
  index.index(library.items, lookups.titleFor, lookups.placeFor);
  std::printf("index build: median %.1f ms (target at 100,000: <= 300 ms); %zu places in the directory\n",
              median(builds), index.directory().places.size());

  // 2 and 3: keystrokes.
  std::vector<double> keystrokes;
  std::vector<double> matchingOnly;
  std::vector<double> suggestions;
  // Collects the sizes of the results and is printed at the end, so the compiler cannot drop the
  // timed work as unused.
  std::size_t results = 0;
  for (const std::string& query : scriptedQueries(library)) {
    for (std::size_t length = 1; length <= query.size(); ++length) {
      // Keystrokes land between characters, never inside one.
      if ((static_cast<unsigned char>(query[length - 1]) & 0xC0) == 0xC0) continue;
      // A next byte of the form 10xxxxxx belongs to the same UTF-8 character, so the prefix would
      // cut it. In "Été" the first letter has two bytes: length 1 is passed over and length 2 is
      // measured.
      if (length < query.size() && (static_cast<unsigned char>(query[length]) & 0xC0) == 0x80) continue;
      const std::string typed = query.substr(0, length);
      auto started = Clock::now();
      results += index.filter(typed, library.items, now)->size();
      keystrokes.push_back(bench::milliseconds(Clock::now() - started));
      // The same keystroke without the copies of the matching items.
      const MediaSearchQuery query = index.parseFresh(typed, now);
      // The clock restarts after the parse, so this figure holds the matching alone.
      started = Clock::now();
      // For an empty query nothing is matched, but a time is still recorded, so the three lists
      // keep one entry per keystroke.
      if (!query.isEmpty()) results += index.matchingPositions(query, library.items).size();
      matchingOnly.push_back(bench::milliseconds(Clock::now() - started));
      started = Clock::now();
      // Suggestions are asked for the word being typed, not for the whole text.
      results += index.suggestionsFor(currentWord(typed)).size();
      suggestions.push_back(bench::milliseconds(Clock::now() - started));
    }
  }
  std::printf(
      "parse + filter per keystroke (%zu keystrokes): p50 %.2f ms, p95 %.2f ms (target <= 16), max %.2f ms "
      "(target <= 50)\n",
      keystrokes.size(), percentile(keystrokes, 0.5), percentile(keystrokes, 0.95),
      *std::max_element(keystrokes.begin(), keystrokes.end()));
  std::printf(
      "  of which matching alone (no copies of the items, parse apart): p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
      percentile(matchingOnly, 0.5), percentile(matchingOnly, 0.95),
      *std::max_element(matchingOnly.begin(), matchingOnly.end()));
  std::printf("suggestions per keystroke: p95 %.3f ms (target <= 2), max %.3f ms\n", percentile(suggestions, 0.95),
              *std::max_element(suggestions.begin(), suggestions.end()));

  // 4 peers on one-word queries.
  std::vector<std::string> haystacks;
  haystacks.reserve(library.items->size());
  const fs::path file = scratch / ("haystacks-" + std::to_string(count) + ".txt");
  {
    // The enclosing block closes the stream, and so flushes it, before grep reads the file.
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < library.items->size(); ++i) {
      const AlbumMediaItem& item = (*library.items)[i];
      const int at = library.placeOf[i];
      // The same text goes into memory for the find loop and onto a line of its own for grep, so
      // both peers search equal bytes and grep's line count stands for items.
      haystacks.push_back(haystackFor(
          item, lookups.titleFor, at < 0 ? std::nullopt : std::optional(library.places[static_cast<std::size_t>(at)])));
      out << haystacks.back() << '\n';
    }
  }
  const fs::path empty = scratch / "empty.txt";
  std::ofstream{empty};
  std::vector<double> emptyWall;
  std::vector<double> emptyCpu;
  for (int r = 0; r < kRepeats; ++r) {
    // With nothing to read, the time is that of starting and ending grep. The medians of these
    // runs are taken off the real ones below.
    const ProcessTime t = timeGrep("x", empty);
    emptyWall.push_back(t.wall);
    emptyCpu.push_back(t.cpu);
  }
  const double startWall = median(emptyWall);
  const double startCpu = median(emptyCpu);
  timeGrep("warm", file);  // into the page cache
  std::printf(
      "one-word query: ours (parse + filter) | floor (string_view::find) | grep -c -F, wall and CPU, less its start "
      "(%.2f ms wall, %.2f ms CPU)\n",
      startWall, startCpu);
  // The words range from "img_1", found in many file names, to "zzz", which none of the syllables,
  // album words or file names contains.
  for (const std::string word : {"beach", "img_1", "saint", "zzz"}) {
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> grepWall;
    std::vector<double> grepCpu;
    std::size_t hits = 0;
    for (int r = 0; r < kRepeats; ++r) {
      // A trailing blank alternates the text, so the filter memo never answers.
      const std::string text = r % 2 == 0 ? word : word + " ";
      auto started = Clock::now();
      hits = index.filter(text, library.items, now)->size();
      ours.push_back(bench::milliseconds(Clock::now() - started));
      started = Clock::now();
      std::size_t found = 0;
      // Each find stops at the first hit, so a haystack counts once however often the word occurs;
      // without a hit it is read to its end.
      for (const std::string& haystack : haystacks) found += std::string_view(haystack).find(word) != std::string::npos;
      floor.push_back(bench::milliseconds(Clock::now() - started));
      results += found;
    }
    // grep last: starting a process leaves this one's pages to be copied on
    // its next writes, which would land in the figures above.
    for (int r = 0; r < kRepeats; ++r) {
      const ProcessTime t = timeGrep(word, file);
      // A single run can be quicker than the median start, and the difference is then held at
      // zero: 2.1 ms less 2.3 ms counts as 0.
      grepWall.push_back(std::max(0.0, t.wall - startWall));
      grepCpu.push_back(std::max(0.0, t.cpu - startCpu));
    }
    const double o = median(ours);
    const double f = median(floor);
    const double gw = median(grepWall);
    const double gc = median(grepCpu);
    // The ratios are our time divided by the peer's, so x2.0 means twice as long and values below
    // 1 mean faster. A peer median of zero prints 0.0 instead of dividing.
    std::printf(
        "  %-6s %6zu hits: %7.2f ms | %6.2f ms (ours x%.1f) | %6.2f ms wall (ours x%.2f), %6.2f ms CPU (ours x%.2f)\n",
        word.c_str(), hits, o, f, f > 0 ? o / f : 0.0, gw, gw > 0 ? o / gw : 0.0, gc, gc > 0 ? o / gc : 0.0);
  }
  std::printf("(%zu results seen)\n", results);
}

}  // namespace

// Sizes may be given as arguments ("search_bench 10000"); 10,000 and
// 100,000 without.
int main(int argc, char** argv) {
  // One core, as the UI thread has; grep inherits it.
  bench::restrictToFirstCores(1);
  ::setenv("LC_ALL", "C", 1);
  ::setenv("TZ", "Europe/Berlin", 1);
  std::string load = bench::readWholeFile("/proc/loadavg");
  if (!load.empty() && load.back() == '\n') load.pop_back();
  std::printf("search benchmark, one core, load %s\n", load.c_str());
  // The process id keeps benchmarks that run at the same time out of each other's files.
  const fs::path scratch = fs::temp_directory_path() / ("lumarex-search-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10'000, 100'000};
  for (int count : counts) run(count, scratch);
  // With an error code remove_all does not throw on a file it cannot delete, so a failed clean-up
  // leaves the exit status at 0.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
