/*
 * Times tile layout and album sorting with Google Benchmark on synthetic data from fixed seeds.
 * The layout benchmarks load random aspect ratios into a TileLayout and time either a change of
 * width or a lookup of the tiles in a viewport. The sort benchmarks build album items and order
 * them by the field given as the benchmark argument, once through sortedAlbumMedia and once
 * through a plain stable sort. Data is built before the timing loop, so only the loop body counts.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "models/album_media_item.hpp"
#include "models/media_order.hpp"
#include "screen_logic/layout/tile_layout.hpp"

// The geometry and the order of an album of 10,000 items, as the media
// browser needs them on every resize, scroll and sort change. Targets: a
// masonry relayout within 2 ms, a visible-range lookup within 2 µs, a sort
// within 5 ms.
namespace lumarex {
namespace {

constexpr std::size_t kItems = 10'000;

// The seed is fixed, so each call returns the same ratios and the layout styles are measured on
// equal input.
std::vector<double> aspectRatios() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> ratio(0.4, 2.5);
  std::vector<double> out(kItems);
  for (double& r : out) r = ratio(random);
  return out;
}

void BM_MasonryRelayout(benchmark::State& state) {
  TileLayout layout(TileLayoutStyle::masonry);
  layout.setColumns(6);
  layout.setItems(aspectRatios());
  double width = 1200;
  for (auto _ : state) {
    // A resize by one pixel: every tile moves.
    width = width == 1200 ? 1201 : 1200;
    layout.setWidth(width);
    // Reading the height keeps the relayout inside the timed body, whether the layout works in
    // setWidth or on the first read.
    benchmark::DoNotOptimize(layout.contentHeight());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_MasonryRelayout)->Unit(benchmark::kMillisecond);

void BM_VisibleRangeLookup(benchmark::State& state) {
  TileLayout layout(static_cast<TileLayoutStyle>(state.range(0)));
  layout.setColumns(6);
  layout.setWidth(1200);
  layout.setItems(aspectRatios());
  const double height = layout.contentHeight();
  double top = 0;
  for (auto _ : state) {
    // Each lookup starts 97.3 further down than the last and wraps to 0 past the end, so the
    // figure averages over the whole album.
    top += 97.3;
    if (top > height) top = 0;
    benchmark::DoNotOptimize(layout.visibleRange(top, 900));
  }
}
BENCHMARK(BM_VisibleRangeLookup)
    ->Arg(static_cast<int>(TileLayoutStyle::grid))
    ->Arg(static_cast<int>(TileLayoutStyle::masonry))
    ->Arg(static_cast<int>(TileLayoutStyle::quiltedMixed))
    ->Unit(benchmark::kNanosecond);

std::vector<AlbumMediaItem> albumItems() {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> seconds(0, 5 * 365 * 86400);
  std::uniform_int_distribution<int> bytes(10'000, 20'000'000);
  std::vector<AlbumMediaItem> items(kItems);
  for (std::size_t i = 0; i < kItems; ++i) {
    AlbumMediaItem& item = items[i];
    item.fileName = (i % 7 == 0 ? "Ärger_" : "IMG_") + std::to_string(random() % 100'000) + ".JPG";
    item.path = "/home/user/Pictures/Album/" + item.fileName;
    item.id = "album::" + item.fileName;
    item.modifiedAt = localtime::Moment(std::chrono::seconds(seconds(random)));
    // One item in five has no capture time, so a sort by date taken also meets items without one.
    if (i % 5 != 0) item.takenAt = localtime::Moment(std::chrono::seconds(seconds(random)));
    item.sizeBytes = bytes(random);
  }
  return items;
}

void BM_SortAlbum(benchmark::State& state) {
  const auto items = albumItems();
  const auto field = static_cast<AlbumMediaSortField>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(sortedAlbumMedia(items, SortDirection::descending, field));
  }
}
BENCHMARK(BM_SortAlbum)
    ->Arg(static_cast<int>(AlbumMediaSortField::dateTakenThenModified))
    ->Arg(static_cast<int>(AlbumMediaSortField::name))
    ->Unit(benchmark::kMillisecond);

// The same sort comparing with keys computed on every comparison, for scale.
void BM_SortAlbumComparingInPlace(benchmark::State& state) {
  const auto items = albumItems();
  const auto field = static_cast<AlbumMediaSortField>(state.range(0));
  for (auto _ : state) {
    // The copy has to be inside the loop: sorting in place would hand the next iteration sorted
    // input. Its cost is therefore part of the figure.
    auto copy = items;
    std::stable_sort(copy.begin(), copy.end(), [&](const AlbumMediaItem& a, const AlbumMediaItem& b) {
      return compareAlbumMediaOrder(a, b, SortDirection::descending, field) < 0;
    });
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SortAlbumComparingInPlace)
    ->Arg(static_cast<int>(AlbumMediaSortField::name))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumarex

BENCHMARK_MAIN();
