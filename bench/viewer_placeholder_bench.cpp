#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "ui/features/viewer/media_viewer_placeholder.hpp"
#include "ui/features/viewer/media_viewer_placeholder_painting.hpp"

// The viewer placeholder under a full-screen page of 1600 × 1000, as a
// slideshow fade draws both pages into pictures: the gradient drawn afresh,
// and copied from the viewer's painting. Target: a fade's two pictures
// within a frame (16 ms) with room for the pictures themselves.
namespace lumarex::ui {
namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

void BM_PlaceholderGradientDrawn(benchmark::State& state) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  auto cr = Cairo::Context::create(surface);
  for (auto _ : state) {
    MediaViewerPlaceholder::paint(cr, kWidth, kHeight);
    surface->flush();
  }
}
BENCHMARK(BM_PlaceholderGradientDrawn)->Unit(benchmark::kMillisecond);

void BM_PlaceholderCopied(benchmark::State& state) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  auto cr = Cairo::Context::create(surface);
  MediaViewerPlaceholderPainting painting;
  for (auto _ : state) {
    painting.paint(cr, kWidth, kHeight);
    surface->flush();
  }
  state.counters["paintings_drawn"] = static_cast<double>(painting.paintingsDrawn());
}
BENCHMARK(BM_PlaceholderCopied)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumarex::ui
