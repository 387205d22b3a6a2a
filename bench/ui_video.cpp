// Timed CLI: the video page's software path on a 1080p 30 fps clip shown in
// a 1600 x 1000 page (the picture 1600 x 900): libmpv renders each frame at
// that size on its own thread, and each frame is then painted into a page
// surface as the page's canvas does. Prints
//   first_frame_ms     open with autoplay to the first frame ready
//   frames             frames drawn over 10 s of playback and the number due
//   late_or_dropped    the share of due frames never drawn, and libmpv's own
//                      drop count
//   render_draw_ms     libmpv's render plus the paint, per frame (p50/p95/max),
//                      then each of the two alone
//   cpu                the process's CPU seconds per second of playback
// Targets: first frame <= 300 ms, late or dropped <= 1 %, p95 <= 12 ms.
//   ui_video [DATA_DIR]
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/async.hpp"
#include "services/media_player/mpv_player.hpp"
#include "support/cli_bench.hpp"
#include "support/ui_frame_stats.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPageWidth = 1600;
constexpr int kPageHeight = 1000;
constexpr auto kPlayback = 10s;
constexpr int kFps = 30;

fs::path ensureClip(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path path = dir / "video_1080p30_12s.mp4";
  if (fs::exists(path)) return path;
  const bool made = bench::runQuiet({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=1920x1080:rate=30:duration=12", "-c:v", "libx264", "-preset",
                                     "veryfast", "-pix_fmt", "yuv420p", "-g", "60", path.string()});
  if (!made) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    std::exit(1);
  }
  return path;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool pumpUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const fs::path clip = ensureClip(dir);

  // The page's surface and the picture's rectangle in it.
  auto page = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kPageWidth, kPageHeight);
  auto cr = Cairo::Context::create(page);
  const double pictureHeight = kPageWidth * 9.0 / 16.0;
  const double top = (kPageHeight - pictureHeight) / 2;

  MpvPlayer player(MpvPlayerOptions{.audioOutput = "null"});
  std::vector<double> perFrame, renders, paints;
  std::optional<Clock::time_point> firstFrame;
  std::optional<Clock::time_point> measureFrom;
  std::uint64_t firstSerial = 0, lastSerial = 0;
  player.listen({.frame = [&] {
    const auto drawStart = Clock::now();
    const VideoFrame* frame = player.latestFrame();
    if (frame == nullptr || frame->empty()) return;
    if (!firstFrame) firstFrame = drawStart;
    auto surface = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->pixels()), Cairo::FORMAT_RGB24,
                                               frame->width(), frame->height(), static_cast<int>(frame->stride()));
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    cr->save();
    cr->translate(0, top);
    cr->scale(static_cast<double>(kPageWidth) / frame->width(), pictureHeight / frame->height());
    cr->set_source(surface, 0, 0);
    cairo_pattern_set_filter(cr->get_source()->cobj(), CAIRO_FILTER_GOOD);
    cr->paint();
    cr->restore();
    surface->finish();
    page->flush();
    const double drawMs = bench::milliseconds(Clock::now() - drawStart);
    if (measureFrom) {
      const double renderMs = std::chrono::duration<double, std::milli>(player.lastRenderDuration()).count();
      perFrame.push_back(drawMs + renderMs);
      renders.push_back(renderMs);
      paints.push_back(drawMs);
      lastSerial = frame->serial;
    }
  }});
  player.setRenderSize(kPageWidth, static_cast<int>(pictureHeight));
  runUntilComplete(player.applyTuning(VideoPlaybackTuning::platform()));

  const auto opened = Clock::now();
  runUntilComplete(player.open(clip.string(), true));
  if (!pumpUntil([&] { return firstFrame.has_value(); }, 10s)) {
    std::fprintf(stderr, "no frame within 10 s\n");
    return 1;
  }
  const double firstFrameMs = bench::milliseconds(*firstFrame - opened);
  const auto dropsBefore = player.property("frame-drop-count");

  // Ten seconds of playback, counted from the next frame on.
  measureFrom = Clock::now();
  const double cpuBefore = cpuSeconds();
  const VideoFrame* now = player.latestFrame();
  firstSerial = now != nullptr ? now->serial : 0;
  pumpUntil([] { return false; }, kPlayback);
  const double cpuPerSecond = (cpuSeconds() - cpuBefore) / bench::milliseconds(Clock::now() - *measureFrom) * 1000;
  const auto drops = player.property("frame-drop-count");
  runUntilComplete(player.dispose());

  const auto drawn = static_cast<long long>(lastSerial - firstSerial);
  const long long due = kFps * std::chrono::duration_cast<std::chrono::seconds>(kPlayback).count();
  const double missed = due > 0 ? std::max(0.0, static_cast<double>(due - drawn) / static_cast<double>(due)) : 0;
  const auto summary = bench::summarize(perFrame);
  std::printf("ui_video: first_frame_ms=%.1f (target <= 300)\n", firstFrameMs);
  std::printf("ui_video: frames drawn=%lld due=%lld late_or_dropped=%.2f%% (target <= 1%%) libmpv_drops=%s->%s\n",
              drawn, due, missed * 100, dropsBefore.value_or("?").c_str(), drops.value_or("?").c_str());
  std::printf("ui_video: render_draw_ms p50=%.2f p95=%.2f max=%.2f over %zu frames (target p95 <= 12)\n", summary.p50,
              summary.p95, summary.max, summary.count);
  const auto render = bench::summarize(renders);
  const auto paint = bench::summarize(paints);
  std::printf("ui_video: render_ms p50=%.2f p95=%.2f paint_ms p50=%.2f p95=%.2f\n", render.p50, render.p95, paint.p50,
              paint.p95);
  std::printf("ui_video: cpu=%.3f s per s of playback\n", cpuPerSecond);
  return 0;
}
