// Timed CLI: the video page's software path shown in a 1600 x 1000 page (the
// picture 1600 x 900): libmpv renders each frame at that size on its own
// thread, and each frame is then painted into a page surface as the page's
// canvas does. Two clips: 1080p at 30 fps and 2160p at 60 fps. Prints, for
// each clip,
//   first_frame_ms     open with autoplay to the first frame ready
//   frames             frames drawn over 10 s of playback and the number due
//   late_or_dropped    the share of due frames never drawn, and libmpv's own
//                      drop count
//   where frames went  frames rendered and painted, how far playback moved
//                      and what libmpv dropped (its output and its decoder);
//                      then the same after the first two seconds, the
//                      peer's window
//   render_draw_ms     libmpv's render plus the paint, per frame (p50/p95/max),
//                      then each of the two alone
//   cpu                the process's CPU seconds per second of playback
// and, when the `mpv` program is installed (make bench-deps), the same for
// it playing the clip at the same size in a private X display: its CPU
// seconds per second with software output (x11) and with OpenGL (gpu; under
// Xvfb that is Mesa's software rasteriser, which mpv takes only when told),
// with the frames its own counters say it dropped and how far it played.
// Then the video page itself plays the 1080p clip in a 1600 x 1000 window of
// a private X display on each of its two paths, software and OpenGL (under
// Xvfb that is Mesa's software rasteriser), and says which one the app would
// choose there; beside each, the mpv program playing the clip at the same
// size on the same display (x11 beside software, gpu beside OpenGL), and the
// ratio of the CPU seconds per second of playback. Last, the page plays the
// 2160p clip on its software path: the frames the player rendered and those
// the page painted (at most one a tick of GTK's frame clock) against those due.
// Each page figure carries the machine's one-minute load average before and
// after its run (on the OpenGL path also the frames drawn against those due).
// Targets: first frame <= 300 ms, late or dropped <= 1 %, p95 <= 12 ms, CPU
// <= 1.3 x mpv's.
//   ui_video [DATA_DIR]
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/async.hpp"
#include "services/media_player/mpv_player.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/viewer/album_video_player.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui_video_peer.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPageWidth = 1600;
constexpr int kPageHeight = 1000;
constexpr auto kPlayback = 10s;
// The peer plays this long before its window starts.
constexpr auto kPeerSettle = 2s;

struct Clip {
  const char* name;
  int width;
  int height;
  int fps;
};
constexpr Clip kClips[] = {{"1080p30", 1920, 1080, 30}, {"2160p60", 3840, 2160, 60}};

fs::path ensureClip(const fs::path& dir, const Clip& clip) {
  fs::create_directories(dir);
  const fs::path path = dir / ("video_" + std::string(clip.name) + "_12s.mp4");
  if (fs::exists(path)) return path;
  const std::string source = "testsrc2=size=" + std::to_string(clip.width) + "x" + std::to_string(clip.height) +
                             ":rate=" + std::to_string(clip.fps) + ":duration=12";
  const fs::path partial = path.string() + ".part.mp4";
  const bool made = bench::runQuiet({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-c:v",
                                     "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g",
                                     std::to_string(clip.fps * 2), partial.string()});
  if (!made) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    std::exit(1);
  }
  fs::rename(partial, path);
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

bool playOurs(const fs::path& path, const Clip& clip) {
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
  // Frames painted: a notice that finds two new frames paints only the
  // newest.
  long long painted = 0;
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
      if (frame->serial != lastSerial) ++painted;
      lastSerial = frame->serial;
    }
  }});
  player.setRenderSize(kPageWidth, static_cast<int>(pictureHeight));
  runUntilComplete(player.applyTuning(VideoPlaybackTuning::platform()));

  const auto opened = Clock::now();
  runUntilComplete(player.open(path.string(), true));
  if (!pumpUntil([&] { return firstFrame.has_value(); }, 10s)) {
    std::fprintf(stderr, "no frame within 10 s\n");
    return false;
  }
  const double firstFrameMs = bench::milliseconds(*firstFrame - opened);
  const auto dropsBefore = player.property("frame-drop-count");
  const auto decoderDropsBefore = player.property("decoder-frame-drop-count");
  const auto positionBefore = player.property("time-pos");

  // Ten seconds of playback, counted from the next frame on.
  measureFrom = Clock::now();
  const double cpuBefore = cpuSeconds();
  const VideoFrame* now = player.latestFrame();
  firstSerial = now != nullptr ? now->serial : 0;
  // The start-up apart: where the window's first seconds lose frames,
  // and what plays once the peer's window would start.
  pumpUntil([] { return false; }, kPeerSettle);
  const std::uint64_t settledSerial = lastSerial;
  const long long settledPainted = painted;
  const auto settledAt = Clock::now();
  const auto settledDrops = player.property("frame-drop-count");
  const auto settledPosition = player.property("time-pos");
  pumpUntil([] { return false; }, kPlayback - kPeerSettle);
  const double cpuPerSecond = (cpuSeconds() - cpuBefore) / bench::milliseconds(Clock::now() - *measureFrom) * 1000;
  const auto drops = player.property("frame-drop-count");
  const auto decoderDrops = player.property("decoder-frame-drop-count");
  const auto positionAfter = player.property("time-pos");
  const double wallSeconds = bench::milliseconds(Clock::now() - *measureFrom) / 1000;
  runUntilComplete(player.dispose());

  const auto drawn = static_cast<long long>(lastSerial - firstSerial);
  const long long due = clip.fps * std::chrono::duration_cast<std::chrono::seconds>(kPlayback).count();
  const double missed = due > 0 ? std::max(0.0, static_cast<double>(due - drawn) / static_cast<double>(due)) : 0;
  const auto summary = bench::summarize(perFrame);
  const auto render = bench::summarize(renders);
  const auto paint = bench::summarize(paints);
  std::printf("ui_video %s: first_frame_ms=%.1f (target <= 300)\n", clip.name, firstFrameMs);
  std::printf("ui_video %s: frames drawn=%lld due=%lld late_or_dropped=%.2f%% (target <= 1%%) libmpv_drops=%s->%s\n",
              clip.name, drawn, due, missed * 100, dropsBefore.value_or("?").c_str(), drops.value_or("?").c_str());
  const auto number = [](const std::optional<std::string>& text) { return text ? std::atof(text->c_str()) : 0.0; };
  std::printf(
      "ui_video %s: rendered=%lld painted=%lld played=%.2f s in %.2f s libmpv_drops vo=%.0f decoder=%.0f "
      "(first frame on)\n",
      clip.name, drawn, painted, number(positionAfter) - number(positionBefore), wallSeconds,
      number(drops) - number(dropsBefore), number(decoderDrops) - number(decoderDropsBefore));
  const double settledSeconds = bench::milliseconds(Clock::now() - settledAt) / 1000;
  const auto settledRendered = static_cast<long long>(lastSerial - settledSerial);
  const double settledDue = clip.fps * settledSeconds;
  std::printf(
      "ui_video %s: after the first %llds: rendered=%lld painted=%lld due=%.0f missed=%.2f%% played=%.2f s in "
      "%.2f s libmpv_drops vo=%.0f\n",
      clip.name, static_cast<long long>(kPeerSettle.count()), settledRendered, painted - settledPainted, settledDue,
      std::max(0.0, (settledDue - static_cast<double>(settledRendered)) / settledDue * 100),
      number(positionAfter) - number(settledPosition), settledSeconds, number(drops) - number(settledDrops));
  std::printf("ui_video %s: render_draw_ms p50=%.2f p95=%.2f max=%.2f over %zu frames (target p95 <= 12)\n", clip.name,
              summary.p50, summary.p95, summary.max, summary.count);
  std::printf("ui_video %s: render_ms p50=%.2f p95=%.2f paint_ms p50=%.2f p95=%.2f\n", clip.name, render.p50,
              render.p95, paint.p50, paint.p95);
  std::printf("ui_video %s: cpu=%.3f s per s of playback (software path)\n", clip.name, cpuPerSecond);
  return true;
}

gboolean keepTicking(gpointer) {
  return G_SOURCE_CONTINUE;
}

// The one-minute load average, printed beside each figure: the machine
// is shared, and every figure here moves with it.
double loadAverage() {
  double load[3] = {0, 0, 0};
  return ::getloadavg(load, 3) > 0 ? load[0] : -1;
}

struct PageRun {
  ui::VideoPath path = ui::VideoPath::undecided;
  double cpuPerSecond = 0;
  double playedSeconds = 0;
  double wallSeconds = 0;
  int glFrames = -1;
  // The software path's frames: rendered by the player and painted by the
  // page, which paints at most once a tick of GTK's frame clock.
  long long rendered = -1;
  long long painted = -1;
  double loadBefore = 0;
  double loadAfter = 0;
};

// The video page playing `path` in a 1600 x 1000 window of this process's
// display; the process's CPU seconds over ten seconds of playback, after one
// to settle.
std::optional<PageRun> playPage(const fs::path& path, ui::VideoDrawing drawing) {
  ui::LocaleScope scope;
  scope.setLocale("en");
  ui::AlbumVideoServices services;
  services.playerOptions.audioOutput = "null";
  services.drawing = drawing;
  AlbumMediaItem item;
  item.path = path.string();
  item.fileName = path.filename().string();
  item.aspectRatio = 16.0 / 9.0;
  PageRun run;
  // The waits below block in the loop: a tick ends each of them in time
  // even when nothing else happens.
  const guint tick = g_timeout_add(100, &keepTicking, nullptr);
  {
    Gtk::Window window;
    window.set_default_size(kPageWidth, kPageHeight);
    auto page =
        std::make_unique<ui::AlbumVideoPlayer>(scope, services, ui::AlbumVideoPage{.item = item, .isCurrent = true});
    window.add(*page);
    window.show_all();
    if (!pumpUntil([&] { return page->state().playing && page->state().position > 1s; }, 15s)) {
      std::fprintf(stderr, "the page did not play\n");
      g_source_remove(tick);
      return std::nullopt;
    }
    run.path = page->videoPath();
    const int glBefore = page->glArea() ? page->glArea()->framesDrawn() : 0;
    const std::uint64_t serialBefore = page->lastPaintedSerial();
    const long long paintedBefore = page->framesPainted();
    const auto positionBefore = page->state().position;
    run.loadBefore = loadAverage();
    const auto from = Clock::now();
    const double cpuBefore = cpuSeconds();
    pumpUntil([] { return false; }, kPlayback);
    run.loadAfter = loadAverage();
    run.wallSeconds = bench::milliseconds(Clock::now() - from) / 1000;
    run.cpuPerSecond = (cpuSeconds() - cpuBefore) / run.wallSeconds;
    run.playedSeconds = std::chrono::duration<double>(page->state().position - positionBefore).count();
    if (page->glArea()) {
      run.glFrames = page->glArea()->framesDrawn() - glBefore;
    } else {
      run.rendered = static_cast<long long>(page->lastPaintedSerial() - serialBefore);
      run.painted = page->framesPainted() - paintedBefore;
    }
    page.reset();
    window.hide();
  }
  // The players end off this thread; let them go before the next run.
  pumpUntil([] { return false; }, 1s);
  g_source_remove(tick);
  return run;
}

bool mpvInstalled() {
  return bench::runQuiet({"mpv", "--version"});
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const bool peer = mpvInstalled();
  std::optional<bench::PrivateSession> session;
  if (peer) session.emplace("lumarex-bench-video");
  // LUMAREX_BENCH_VIDEO_PAGE_ONLY=1 leaves out the render-into-memory part.
  const bool pageOnly = g_getenv("LUMAREX_BENCH_VIDEO_PAGE_ONLY") != nullptr;
  for (const Clip& clip : kClips) {
    if (pageOnly) break;
    const fs::path path = ensureClip(dir, clip);
    if (!playOurs(path, clip)) return 1;
    if (!peer) {
      std::printf("ui_video %s: peer: the mpv program is not installed (make bench-deps)\n", clip.name);
      continue;
    }
    if (!session->ok()) {
      std::printf("ui_video %s: peer: no private X display\n", clip.name);
      continue;
    }
    const std::vector<std::vector<std::string>> outputs{{"--vo=x11"}, {"--vo=gpu", "--gpu-context=x11egl"}};
    for (const auto& output : outputs) {
      const auto peerRun = bench::runVideoPeer(*session, path, output, kPeerSettle, kPlayback);
      if (peerRun) {
        std::printf("ui_video %s: peer mpv %s cpu=%.3f s per s of playback; %s\n", clip.name, output.front().c_str(),
                    peerRun->cpuPerSecond, bench::describeDrops(*peerRun).c_str());
      } else {
        std::printf("ui_video %s: peer mpv %s did not play\n", clip.name, output.front().c_str());
      }
    }
  }

  // The page on each path, on the private display when there is one.
  if (session && session->ok()) g_setenv("DISPLAY", (":" + session->displayNumber()).c_str(), TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::printf("ui_video page: no display for the page\n");
    return 0;
  }
  Gtk::Main::init_gtkmm_internals();
  const Clip& clip = kClips[0];
  const fs::path path = ensureClip(dir, clip);
  struct PathRun {
    const char* name;
    ui::VideoDrawing drawing;
    std::vector<std::string> peerOutput;
  };
  const PathRun paths[] = {
      {"software", ui::VideoDrawing::softwareOnly, {"--vo=x11"}},
      {"opengl", ui::VideoDrawing::openGlWhenPossible, {"--vo=gpu", "--gpu-context=x11egl"}},
  };
  for (const auto& each : paths) {
    const auto run = playPage(path, each.drawing);
    if (!run) return 1;
    if (each.drawing == ui::VideoDrawing::openGlWhenPossible) {
      // What the app's composition root decides on this display.
      const auto renderer = ui::probeGlRenderer();
      const bool gl = ui::videoDrawingFor(renderer) == ui::VideoDrawing::openGlWhenPossible;
      std::printf("ui_video page: the app would choose the %s path here (GL renderer: %s)\n",
                  gl ? "OpenGL" : "software", renderer ? renderer->c_str() : "no GL context");
    }
    std::printf("ui_video page %s %s: path=%s cpu=%.3f s per s of playback (played %.1f s in %.1f s)", clip.name,
                each.name, run->path == ui::VideoPath::openGl ? "opengl" : "software", run->cpuPerSecond,
                run->playedSeconds, run->wallSeconds);
    if (run->glFrames >= 0) std::printf(" gl_frames=%d due=%.0f", run->glFrames, clip.fps * run->wallSeconds);
    if (run->painted >= 0) std::printf(" rendered=%lld painted=%lld", run->rendered, run->painted);
    std::printf(" load=%.1f->%.1f\n", run->loadBefore, run->loadAfter);
    if (!peer || !session->ok()) continue;
    const auto peerRun = bench::runVideoPeer(*session, path, each.peerOutput, kPeerSettle, kPlayback);
    if (!peerRun) {
      std::printf("ui_video page %s %s: peer mpv %s did not play\n", clip.name, each.name,
                  each.peerOutput.front().c_str());
      continue;
    }
    std::printf("ui_video page %s %s: peer mpv %s cpu=%.3f s per s; ratio=%.2f (target <= 1.3)\n", clip.name, each.name,
                each.peerOutput.front().c_str(), peerRun->cpuPerSecond, run->cpuPerSecond / peerRun->cpuPerSecond);
  }
  // The 2160p60 clip on the page's software path: what the frame clock
  // paints of what the player renders.
  const Clip& large = kClips[1];
  const auto run = playPage(ensureClip(dir, large), ui::VideoDrawing::softwareOnly);
  if (!run) {
    std::printf("ui_video page %s software: did not play\n", large.name);
    return 0;
  }
  const double due = large.fps * run->wallSeconds;
  std::printf(
      "ui_video page %s software: rendered=%lld painted=%lld due=%.0f late_or_dropped=%.2f%% (target <= 1%%) "
      "played %.1f s in %.1f s cpu=%.3f s per s load=%.1f->%.1f\n",
      large.name, run->rendered, run->painted, due,
      std::max(0.0, (due - static_cast<double>(run->painted)) / due * 100), run->playedSeconds, run->wallSeconds,
      run->cpuPerSecond, run->loadBefore, run->loadAfter);
  return 0;
}
