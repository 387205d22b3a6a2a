// The shipped place list as a timed CLI, on one core (lookups run on a
// worker of their own in the app, one at a time):
//
//   1 load and check of assets/geo/gazetteer_v1.bin (read whole, every index
//     checked), cold (the file's pages dropped from the page cache with
//     posix_fadvise before each run) and warm, medians of 9
//       target: <= 50 ms
//   2 100,000 lookups at generated positions (70 % within about 10 km of a
//     place of the list, the rest spread over the globe, plus positions near
//     the poles and the 180° meridian): mean (one timer round the loop) and
//     p99 (each lookup timed)
//       target: mean <= 5 µs
//   3 peer: a brute-force nearest place over every place of the list (the
//     positions decoded once into dense arrays, the same distance formula)
//     on 1,000 of those positions; its mean and the ratio to the list's
//   4 `lumarex-places lookup --lines` over the 100,000 positions as a whole
//     process (start, load, answers written to /dev/null), median of 3
//       target: <= 1 s
//
// Beside each wall-clock figure of 2 to 4 the CPU time it took, which a busy
// machine disturbs less.
//
// Prints its figures; never fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "models/intelligence/gazetteer.hpp"
#include "models/intelligence/geo_distance.hpp"
#include "support/cli_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;

constexpr int kRepeats = 9;
constexpr std::size_t kPositions = 100'000;
constexpr std::size_t kPeerPositions = 1'000;

struct Position {
  double latitude;
  double longitude;
};

// A small deterministic generator, so every run asks the same positions.
class Random {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  double unit() { return next() / 4294967296.0; }
  double between(double low, double high) { return low + (high - low) * unit(); }

 private:
  std::uint64_t state_ = 0x91ACE5;
};

// This thread's CPU time: steadier than the wall clock on a busy machine.
double threadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void dropFromPageCache(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

double loadMs(const fs::path& file) {
  const auto start = Clock::now();
  const auto list = Gazetteer::loadFromFile(file);
  const auto end = Clock::now();
  if (list.placeCount() == 0) std::printf("  (the list has no places)\n");
  return bench::milliseconds(end - start);
}

// Every place's position, decoded once from the columns.
std::vector<Position> placePositions(const Gazetteer& list) {
  std::vector<Position> positions;
  positions.reserve(list.placeCount());
  const auto cellStart = list.cellStart();
  const auto latOffset = list.latOffset();
  const auto lonOffset = list.lonOffset();
  for (std::uint32_t cell = 0; cell < kGazetteerCellCount; ++cell) {
    const double south = static_cast<double>(cell / kGazetteerColumns) - 90;
    const double west = static_cast<double>(cell % kGazetteerColumns) - 180;
    for (std::uint32_t i = cellStart[cell]; i < cellStart[cell + 1]; ++i) {
      positions.push_back({south + latOffset[i] / kGazetteerOffsetUnits, west + lonOffset[i] / kGazetteerOffsetUnits});
    }
  }
  return positions;
}

std::vector<Position> askedPositions(const std::vector<Position>& places) {
  Random random;
  std::vector<Position> asked;
  asked.reserve(kPositions);
  for (std::size_t i = 0; i < kPositions; ++i) {
    const double kind = random.unit();
    if (kind < 0.70) {
      const Position& place = places[random.next() % places.size()];
      asked.push_back({std::clamp(place.latitude + random.between(-0.09, 0.09), -90.0, 90.0),
                       place.longitude + random.between(-0.09, 0.09)});
    } else if (kind < 0.95) {
      // Even over the sphere's area, so mostly sea.
      asked.push_back({std::asin(random.between(-1, 1)) * 180 / std::numbers::pi, random.between(-180, 180)});
    } else if (kind < 0.975) {
      const double latitude = random.between(85, 90);
      asked.push_back({random.unit() < 0.5 ? latitude : -latitude, random.between(-180, 180)});
    } else {
      const double offset = random.between(-0.5, 0.5);
      asked.push_back({random.between(-60, 70), offset < 0 ? 180 + offset : -180 + offset});
    }
  }
  return asked;
}

std::size_t bruteForceNearest(const std::vector<Position>& places, const Position& asked) {
  std::size_t best = places.size();
  double bestKm = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < places.size(); ++i) {
    const double km = approximateDistanceKm(asked.latitude, asked.longitude, places[i].latitude, places[i].longitude);
    if (km < bestKm) bestKm = km, best = i;
  }
  return bestKm <= 75 ? best : places.size();
}

struct ProcessTime {
  double wallMs;
  double cpuMs;  // the child's user and system time
};

// The tool as a whole process: stdin from `input`, stdout to /dev/null.
std::optional<ProcessTime> toolMs(const fs::path& list, const fs::path& input) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    const std::string path = list.string();
    const char* argv[] = {LUMAREX_PLACES_TOOL, "lookup", "--gazetteer", path.c_str(), "--lines", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  if (child < 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ProcessTime{bench::milliseconds(Clock::now() - start), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

void printLoad() {
  std::ifstream load("/proc/loadavg");
  std::string line;
  std::getline(load, line);
  std::printf("load average: %s\n", line.c_str());
}

}  // namespace

int main() {
  bench::restrictToFirstCores(1);
  const fs::path file = fs::path(LUMAREX_SOURCE_ASSET_DIR) / kGazetteerAssetPath;
  std::printf("place list: %s (%ju bytes), one core\n", file.c_str(), static_cast<std::uintmax_t>(fs::file_size(file)));
  printLoad();

  std::vector<double> cold, warm;
  for (int i = 0; i < kRepeats; ++i) {
    dropFromPageCache(file);
    cold.push_back(loadMs(file));
  }
  for (int i = 0; i < kRepeats; ++i) warm.push_back(loadMs(file));
  std::printf("1 load and check: cold median %.2f ms, warm median %.2f ms (target <= 50 ms)\n", median(cold),
              median(warm));

  const auto list = Gazetteer::loadFromFile(file);
  const auto places = placePositions(list);
  const auto asked = askedPositions(places);
  std::size_t named = 0;
  const auto loopStart = Clock::now();
  const double loopCpu = threadCpuMs();
  for (const auto& p : asked) named += list.nearest(p.latitude, p.longitude).has_value();
  const double meanCpuUs = (threadCpuMs() - loopCpu) * 1000 / asked.size();
  const double meanUs = bench::milliseconds(Clock::now() - loopStart) * 1000 / asked.size();
  std::vector<double> each;
  each.reserve(asked.size());
  for (const auto& p : asked) {
    const auto start = Clock::now();
    const auto place = list.nearest(p.latitude, p.longitude);
    each.push_back(bench::milliseconds(Clock::now() - start) * 1000);
    if (place && place->town.empty()) std::printf("  (a place without a name)\n");
  }
  std::sort(each.begin(), each.end());
  std::printf(
      "2 %zu lookups (%zu named): mean %.3f us (CPU time %.3f us), p99 %.3f us, max %.1f us (target mean <= 5 us)\n",
      asked.size(), named, meanUs, meanCpuUs, each[each.size() * 99 / 100], each.back());

  std::size_t peerNamed = 0;
  const auto peerStart = Clock::now();
  const double peerCpu = threadCpuMs();
  for (std::size_t i = 0; i < kPeerPositions; ++i) {
    peerNamed += bruteForceNearest(places, asked[i * (asked.size() / kPeerPositions)]) != places.size();
  }
  const double peerCpuUs = (threadCpuMs() - peerCpu) * 1000 / kPeerPositions;
  const double peerUs = bench::milliseconds(Clock::now() - peerStart) * 1000 / kPeerPositions;
  std::printf(
      "3 peer, brute force over %zu places on %zu positions (%zu named): mean %.1f us (CPU time %.1f us); "
      "%.0fx the list's mean (CPU time %.0fx)\n",
      places.size(), kPeerPositions, peerNamed, peerUs, peerCpuUs, peerUs / meanUs, peerCpuUs / meanCpuUs);

  char pattern[] = "/tmp/lumarex-places-bench-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) return 0;
  ::close(fd);
  const fs::path input(pattern);
  {
    std::ofstream out(input);
    char line[64];
    for (const auto& p : asked) {
      std::snprintf(line, sizeof line, "%.6f %.6f\n", p.latitude, p.longitude);
      out << line;
    }
  }
  std::vector<double> whole, wholeCpu;
  for (int i = 0; i < 3; ++i) {
    if (const auto time = toolMs(file, input)) whole.push_back(time->wallMs), wholeCpu.push_back(time->cpuMs);
  }
  fs::remove(input);
  if (whole.empty()) {
    std::printf("4 lumarex-places lookup --lines: did not run\n");
  } else {
    std::printf(
        "4 lumarex-places lookup --lines over %zu positions: median %.0f ms (CPU time %.0f ms) "
        "(target <= 1000 ms)\n",
        asked.size(), median(whole), median(wholeCpu));
  }
  printLoad();
  return 0;
}
