/*
 * Times opening, writing and compacting box files and saving preferences under Google Benchmark,
 * and sets the box beside SQLite over the same records. Each benchmark works in a scratch folder,
 * with box files written frame by frame, bypassing the store. For the comparison the program
 * starts itself again for each sample: main catches the child flag before the benchmark library
 * sees the arguments, the child opens one side and prints five numbers, and the parent parses them
 * and takes medians. What the child prints and what the parent scans must stay in step.
 */
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_store.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A temporary folder deleted with its contents at the end of the scope. Declare it before any
// store that works in it: locals are destroyed in reverse order, so the store is gone before its
// files are.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/lumarex-bench-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Only the number tells keys apart; the suffix is the same for all and brings them to a realistic
// length. Key 7 has 44 characters: 6 for the prefix, 1 digit, 1 dash and 36 for the suffix.
std::string keyOf(int i) {
  return "album-" + std::to_string(i) + "-0f6c1b2e-8a4d-4c57-9d3e-2b7a6f1e9c40";
}

// An entry of about 250 bytes: a map like an album record.
BoxValue recordOf(int i) {
  BoxMap map;
  map.entries.emplace_back(BoxValue("id"), BoxValue(keyOf(i)));
  map.entries.emplace_back(BoxValue("title"), BoxValue("Summer trip " + std::to_string(i)));
  map.entries.emplace_back(BoxValue("path"), BoxValue("/home/user/Pictures/Lumarex/Summer trip " + std::to_string(i)));
  // The 64-bit type is needed because the sum does not fit in a 32-bit int.
  map.entries.emplace_back(BoxValue("modified"), BoxValue(std::int64_t{1700000000000} + i));
  map.entries.emplace_back(BoxValue("count"), BoxValue(i % 500));
  map.entries.emplace_back(BoxValue("tags"), BoxValue(BoxTextList{{"beach", "family"}}));
  return map;
}

// Writes `live` entries and then `superseded` rewrites of the first keys
// straight into a data file, so that no compaction runs while it is built.
void writeBoxFile(const fs::path& dir, const std::string& name, int live, int superseded) {
  std::string bytes;
  for (int i = 0; i < live; ++i) boxcodec::appendFrame(bytes, keyOf(i), recordOf(i));
  // The rewrites wrap around the live keys, so live must not be zero when superseded is positive.
  // With 100,000 live and 20,000 superseded, the first rewrite gives key 0 the record 100,000, and
  // the file ends up with 120,000 frames for 100,000 keys.
  for (int i = 0; i < superseded; ++i) boxcodec::appendFrame(bytes, keyOf(i % live), recordOf(i + live));
  files::ensurePrivateDirectory(dir);
  files::writeAtomically(dir / (name + BoxStore::kDataExtension), bytes);
}

// ---- Side by side with SQLite, each open in a process of its own ----
//
// The usual alternative a desktop app would pick: one table in WAL mode,
// read whole into a hash map of strings at start-up. Each side runs in a
// fresh child process, so that its peak resident size is its own and both
// pay for fresh memory as a starting app does.

constexpr int kPeerEntries = 100'000;
// main expects this flag to be followed by the side, the folder and the key, five arguments with
// the program name.
constexpr const char* kPeerChildFlag = "--peer-child";

// The bytes of a value as the box stores them: its frame without the length,
// the key and the checksum.
std::string encodedValue(const std::string& key, const BoxValue& value) {
  std::string frame;
  boxcodec::appendFrame(frame, key, value);
  // Two bytes stand ahead of the key in the frame. For a key of 44 bytes keyBytes is 46, so the
  // value starts at offset 50, and 54 bytes are dropped in all: 4 of length, 46 of key and 4 of
  // checksum. These offsets have to follow any change to the frame layout.
  const std::size_t keyBytes = 2 + key.size();
  return frame.substr(4 + keyBytes, frame.size() - 8 - keyBytes);
}

// Lets ROW and DONE through as well as OK, so it can wrap sqlite3_step too. Without a connection
// to ask, the message comes from the bare result code.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

void writeSqliteFile(const fs::path& file, int entries) {
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
  check(sqlite3_exec(db, "CREATE TABLE records (key TEXT PRIMARY KEY, value BLOB)", nullptr, nullptr, nullptr), db,
        "create");
  // One transaction spans all the inserts; otherwise each would be committed on its own and the
  // set-up would take far longer.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO records (key, value) VALUES (?, ?)", -1, &insert, nullptr), db, "prepare");
  for (int i = 0; i < entries; ++i) {
    const auto key = keyOf(i);
    const auto value = encodedValue(key, recordOf(i));
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, because the statement
    // keeps its bindings after key and value go out of scope.
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db, "insert");
    // A statement must be reset before it can take new bindings and run again.
    sqlite3_reset(insert);
  }
  // Finalized before the close, since sqlite3_close refuses a connection that still has open
  // statements.
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// "VmRSS" now or "VmHWM", the peak, in kilobytes.
std::size_t residentKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    // The colon in the prefix makes the field name match whole. stoul skips the blanks before the
    // number and stops at the unit after it.
    if (line.rfind(prefix, 0) == 0) return std::stoul(line.substr(prefix.size()));
  }
  // Reached when the field is not listed.
  return 0;
}

// User plus system time of the whole process, so work done on other threads counts too. A timeval
// of 1 s and 250,000 us becomes 1250 ms.
double cpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// In the child: opens one side, gets one key, prints
// "open_ms first_get_ms resident_before_kb peak_kb cpu_ms". The peak is read
// from the child's own memory map: the rusage figure a parent gets from
// wait4 also carries the parent's peak across the exec.
int runPeerChild(const std::string& side, const fs::path& dir, const std::string& key) {
  // Both baselines are read before anything is opened, so that the differences cover just the
  // measured work.
  const auto before = residentKilobytes("VmRSS");
  const double cpuBefore = cpuMilliseconds();
  const auto start = Clock::now();
  double openMs = 0;
  bool found = false;
  if (side == "box") {
    BoxStore store(dir);
    auto box = runUntilComplete(store.open("albums"));
    openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The entry count is checked along with the key, so an incomplete open fails the child and
    // does not pass as a fast one.
    found = box->get(key).has_value() && box->size() == kPeerEntries;
  } else {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2((dir / "albums.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT key, value FROM records", -1, &select, nullptr), db, "prepare");
    std::unordered_map<std::string, std::string> records;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      // SQLite's column pointers last only until the next step, hence the copies below. The length
      // is asked for after the pointer, and the blob needs it because its bytes may include zeros.
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      const int kn = sqlite3_column_bytes(select, 0);
      const auto* v = static_cast<const char*>(sqlite3_column_blob(select, 1));
      const int vn = sqlite3_column_bytes(select, 1);
      records.emplace(std::string(k, static_cast<std::size_t>(kn)), std::string(v, static_cast<std::size_t>(vn)));
    }
    // The loop stops on anything but a row. This tells the normal end, DONE, from an error that
    // would leave the map half filled.
    check(rc, db, "select");
    sqlite3_finalize(select);
    // The clock stops once the rows are in the map, since sqlite3_open_v2 alone has not read any
    // record.
    openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto it = records.find(key);
    // A missing key gives an empty string, which the next line counts as a failure.
    std::string copy = it != records.end() ? it->second : std::string();
    found = !copy.empty() && records.size() == kPeerEntries;
    sqlite3_close(db);
  }
  // Counted from the same start as openMs, so it includes the open.
  const double firstGetMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpuMs = cpuMilliseconds() - cpuBefore;
  // In the child, stdout is the pipe to the parent. Printing anything else there would break the
  // parent's parsing.
  std::printf("%.3f %.3f %zu %zu %.3f\n", openMs, firstGetMs, before, residentKilobytes("VmHWM"), cpuMs);
  return found ? 0 : 1;
}

// The figures of one child: times in milliseconds, sizes as kilobytes divided by 1024.
struct PeerRun {
  double openMs = 0;
  double firstGetMs = 0;
  double cpuMs = 0;
  double peakMb = 0;      // the child's peak resident size
  double openPeakMb = 0;  // less what it held before the open
};

// Starts one child, collects its output and waits for it to end, so two children never run at
// once. Throws when the child cannot start, exits with a failure or prints something unexpected.
PeerRun spawnPeerChild(const std::string& side, const fs::path& dir, const std::string& key) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Resolves to the running binary whatever the working directory or the name it was started by.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, kPeerChildFlag, side, dir.string(), key};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
  // list has to end in a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number directly and does not report through errno.
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the child");
  }
  // The read loop ends when no write end of the pipe is open any more, which is why the parent
  // closed its own above. Reading comes before waitpid, so a child never waits on a full pipe that
  // nobody empties.
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  // Checked after reading, so that whatever the child printed can go into the message.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(side + " child failed: " + text);
  PeerRun run;
  std::size_t beforeKb = 0;
  std::size_t peakKb = 0;
  if (std::sscanf(text.c_str(), "%lf %lf %zu %zu %lf", &run.openMs, &run.firstGetMs, &beforeKb, &peakKb, &run.cpuMs) !=
      5)
    throw std::runtime_error(side + " child said: " + text);
  run.peakMb = static_cast<double>(peakKb) / 1024.0;
  // What the open added: a peak of 61,440 kB with 10,240 kB held before gives 50.
  run.openPeakMb = static_cast<double>(peakKb - beforeKb) / 1024.0;
  return run;
}

// Nine values give index 4, the true middle; an even count gives the upper of the two middle ones.
// The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_OpenSideBySideWithSqlite(benchmark::State& state) {
  ScratchDir scratch;
  writeBoxFile(scratch.path(), "albums", kPeerEntries, 0);
  writeSqliteFile(scratch.path() / "albums.sqlite", kPeerEntries);
  const double fileMb = static_cast<double>(fs::file_size(scratch.path() / "albums.box")) / (1024.0 * 1024.0);
  // The fixed seed makes every run of the benchmark ask for the same keys.
  std::mt19937 random(20261214);
  constexpr int kRounds = 9;
  std::vector<PeerRun> box, sqlite;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // One key per round, shared by both sides.
      const auto key = keyOf(static_cast<int>(random() % kPeerEntries));
      // Alternating, so that a burst of load elsewhere hits both sides.
      box.push_back(spawnPeerChild("box", scratch.path(), key));
      sqlite.push_back(spawnPeerChild("sqlite", scratch.path(), key));
    }
  }
  // Takes the median of each field separately, so the figures in one printed row may come from
  // different children.
  auto med = [](const std::vector<PeerRun>& runs, double PeerRun::*field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    return median(values);
  };
  const double boxOpen = med(box, &PeerRun::openMs);
  const double sqliteOpen = med(sqlite, &PeerRun::openMs);
  std::printf(
      "Open of %d entries, medians of %d fresh processes each (box file %.1f MB):\n"
      "  %-7s %10s %14s %10s %10s %16s\n",
      kPeerEntries, kRounds, fileMb, "", "open ms", "first get ms", "cpu ms", "peak MB", "open's own MB");
  // Iterates over pointers so that comparing addresses can pick the label.
  for (const auto* side : {&box, &sqlite}) {
    std::printf("  %-7s %10.1f %14.1f %10.1f %10.1f %16.1f\n", side == &box ? "box" : "sqlite",
                med(*side, &PeerRun::openMs), med(*side, &PeerRun::firstGetMs), med(*side, &PeerRun::cpuMs),
                med(*side, &PeerRun::peakMb), med(*side, &PeerRun::openPeakMb));
  }
  std::printf("  box / sqlite open time: %.2f; box open's own memory / file size: %.2f\n", boxOpen / sqliteOpen,
              med(box, &PeerRun::openPeakMb) / fileMb);
  std::fflush(stdout);
  state.counters["box_open_ms"] = boxOpen;
  state.counters["sqlite_open_ms"] = sqliteOpen;
  state.counters["open_ratio"] = boxOpen / sqliteOpen;
  state.counters["box_first_get_ms"] = med(box, &PeerRun::firstGetMs);
  state.counters["sqlite_first_get_ms"] = med(sqlite, &PeerRun::firstGetMs);
  state.counters["box_peak_mb"] = med(box, &PeerRun::peakMb);
  state.counters["sqlite_peak_mb"] = med(sqlite, &PeerRun::peakMb);
  state.counters["box_rss_per_file"] = med(box, &PeerRun::openPeakMb) / fileMb;
}
// A single iteration already starts 18 children, 9 rounds of two. The time the library reports
// covers all of them together; the figures of interest are in the counters.
BENCHMARK(BM_OpenSideBySideWithSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenBox100k(benchmark::State& state) {
  ScratchDir scratch;
  writeBoxFile(scratch.path(), "albums", 100'000, 0);
  const auto size = fs::file_size(scratch.path() / "albums.box");
  for (auto _ : state) {
    // Held by pointer so that both can be destroyed at a chosen moment, while the timer is paused.
    auto store = std::make_unique<BoxStore>(scratch.path());
    auto box = runUntilComplete(store->open("albums"));
    state.PauseTiming();
    if (box->size() != 100'000) state.SkipWithError("wrong entry count");
    // The box is released before the store that opened it.
    box.reset();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = 100'000;
  state.counters["bytes_per_entry"] = static_cast<double>(size) / 100'000;
}
BENCHMARK(BM_OpenBox100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PutLatency(benchmark::State& state) {
  ScratchDir scratch;
  writeBoxFile(scratch.path(), "albums", 10'000, 0);
  BoxStore store(scratch.path());
  auto box = runUntilComplete(store.open("albums"));
  std::vector<double> micros;
  // The file already holds keys 0 to 9,999, so each put adds a new key and supersedes nothing.
  int next = 10'000;
  for (auto _ : state) {
    // Timed by hand because percentiles need each single sample. The span includes building the
    // key and the record.
    const auto start = Clock::now();
    runUntilComplete(box->put(keyOf(next), recordOf(next)));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++next;
  }
  std::sort(micros.begin(), micros.end());
  // The index is cut down to a whole number: with 5,000 samples, 0.99 * 4999 = 4949.01 gives 4949,
  // which leaves 50 slower samples above it.
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_PutLatency)->Unit(benchmark::kMicrosecond)->Iterations(5000);

// 100,000 live entries and 20,000 superseded frames; one put starts the
// compaction, timed until it has finished.
void BM_Compaction20kSuperseded(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The inner block destroys box, store and folder while the timer is paused, so neither
      // building nor deleting the file is measured.
      ScratchDir scratch;
      writeBoxFile(scratch.path(), "albums", 100'000, 20'000);
      BoxStore store(scratch.path());
      auto box = runUntilComplete(store.open("albums"));
      // Makes sure that opening left the superseded frames in place; otherwise there would be
      // nothing for the put to set off.
      if (box->supersededCount() != 20'000) state.SkipWithError("wrong superseded count");
      state.ResumeTiming();
      runUntilComplete(box->put(std::string("trigger"), BoxValue(1)));
      // The put may complete before the compaction does, so the timed span runs on until the box
      // is idle.
      runUntilComplete(box->whenIdle());
      state.PauseTiming();
      // A count of zero shows that the compaction really took place within the timed span.
      if (box->supersededCount() != 0) state.SkipWithError("no compaction ran");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Compaction20kSuperseded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Set23Preferences(benchmark::State& state) {
  ScratchDir scratch;
  JsonPreferencesStore::Options options;
  options.file = scratch.path() / "preferences.json";
  auto store = runUntilComplete(JsonPreferencesStore::open(options));
  // A store with the usual number of other settings in it.
  std::vector<std::pair<std::string, PreferenceValue>> others;
  for (int i = 0; i < 60; ++i) others.emplace_back("settings.key" + std::to_string(i), std::string("value"));
  // Saved before the loop, so this first write is not timed.
  runUntilComplete(store->setMany(others));
  int round = 0;
  for (auto _ : state) {
    std::vector<std::pair<std::string, PreferenceValue>> batch;
    // Adding the round changes every value each time: key 5 holds 5 in round 0 and 6 in round 1,
    // so no batch repeats what is already stored.
    for (int i = 0; i < 23; ++i) batch.emplace_back("albums.desktop.key" + std::to_string(i), std::int64_t{round + i});
    if (!runUntilComplete(store->setMany(std::move(batch)))) state.SkipWithError("write failed");
    ++round;
  }
}
BENCHMARK(BM_Set23Preferences)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace lumarex

int main(int argc, char** argv) {
  // Has to come before the benchmark library reads the arguments, as it would reject the child's
  // as unrecognized.
  if (argc == 5 && std::strcmp(argv[1], lumarex::kPeerChildFlag) == 0) {
    try {
      return lumarex::runPeerChild(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
      // Goes to stderr because stdout carries the figures. The exit status of 1 makes the parent
      // throw.
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  // Stops before measuring when an argument is left over that the library does not know.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
