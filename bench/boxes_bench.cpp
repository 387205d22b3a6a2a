#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/box_store/box_codec.hpp"
#include "common/box_store/box_store.hpp"
#include "common/preferences/json_preferences_store.hpp"
#include "core/async.hpp"
#include "core/files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

std::string keyOf(int i) {
  return "album-" + std::to_string(i) + "-0f6c1b2e-8a4d-4c57-9d3e-2b7a6f1e9c40";
}

// An entry of about 250 bytes: a map like an album record.
BoxValue recordOf(int i) {
  BoxMap map;
  map.entries.emplace_back(BoxValue("id"), BoxValue(keyOf(i)));
  map.entries.emplace_back(BoxValue("title"), BoxValue("Summer trip " + std::to_string(i)));
  map.entries.emplace_back(BoxValue("path"), BoxValue("/home/user/Pictures/Lumarex/Summer trip " + std::to_string(i)));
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
  for (int i = 0; i < superseded; ++i) boxcodec::appendFrame(bytes, keyOf(i % live), recordOf(i + live));
  files::ensurePrivateDirectory(dir);
  files::writeAtomically(dir / (name + BoxStore::kDataExtension), bytes);
}

void BM_OpenBox100k(benchmark::State& state) {
  ScratchDir scratch;
  writeBoxFile(scratch.path(), "albums", 100'000, 0);
  const auto size = fs::file_size(scratch.path() / "albums.box");
  for (auto _ : state) {
    auto store = std::make_unique<BoxStore>(scratch.path());
    auto box = runUntilComplete(store->open("albums"));
    state.PauseTiming();
    if (box->size() != 100'000) state.SkipWithError("wrong entry count");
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
  int next = 10'000;
  for (auto _ : state) {
    const auto start = Clock::now();
    runUntilComplete(box->put(keyOf(next), recordOf(next)));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++next;
  }
  std::sort(micros.begin(), micros.end());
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
      ScratchDir scratch;
      writeBoxFile(scratch.path(), "albums", 100'000, 20'000);
      BoxStore store(scratch.path());
      auto box = runUntilComplete(store.open("albums"));
      if (box->supersededCount() != 20'000) state.SkipWithError("wrong superseded count");
      state.ResumeTiming();
      runUntilComplete(box->put(std::string("trigger"), BoxValue(1)));
      runUntilComplete(box->whenIdle());
      state.PauseTiming();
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
  runUntilComplete(store->setMany(others));
  int round = 0;
  for (auto _ : state) {
    std::vector<std::pair<std::string, PreferenceValue>> batch;
    for (int i = 0; i < 23; ++i) batch.emplace_back("albums.desktop.key" + std::to_string(i), std::int64_t{round + i});
    if (!runUntilComplete(store->setMany(std::move(batch)))) state.SkipWithError("write failed");
    ++round;
  }
}
BENCHMARK(BM_Set23Preferences)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace lumarex
