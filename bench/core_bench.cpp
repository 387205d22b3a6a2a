#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "core/utf16.hpp"

namespace lumarex {
namespace {

// One hop to a worker and back onto the loop: the fixed cost every blocking
// call pays.
void BM_WorkerRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    auto hop = []() -> Task<int> { co_return co_await onWorker([] { return 1; }); };
    benchmark::DoNotOptimize(runUntilComplete(hop()));
  }
}
BENCHMARK(BM_WorkerRoundTrip);

// The same hop with a stop token tied to a screen's generation: what the stop
// wiring adds to every request of a tile.
void BM_WorkerRoundTripWithStop(benchmark::State& state) {
  Generation screen;
  for (auto _ : state) {
    auto hop = [&]() -> Task<int> {
      co_return co_await onWorker([] { return 1; }, {.priority = Priority::visible, .stop = screen.stopToken()});
    };
    benchmark::DoNotOptimize(runUntilComplete(hop()));
  }
}
BENCHMARK(BM_WorkerRoundTripWithStop);

// Sorting 100,000 album-like names in code unit order.
void BM_SortByCodeUnits(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 100'000; ++i) names.push_back("Album " + std::to_string((i * 7919) % 100'000) + " Zürich");
  for (auto _ : state) {
    auto copy = names;
    std::sort(copy.begin(), copy.end(), utf16::less);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortByCodeUnits)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumarex
