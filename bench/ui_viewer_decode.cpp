// Timed CLI: what the viewer's image page decodes before the first sharp
// frame, side by side in one run over the same 24-megapixel JPEG (read once
// before, so the page cache is warm for both):
//   display   the picture shrunk on load into the 1600 × 1000 page
//   full      the same file at its own size with the same codec
// Prints the median of 5 runs of each and their ratio (target ≤ 1/3), and
// of the middle 1600 × 1000 pixels decoded alone at one to one.
// Then the same picture on the real image page in a 1600 × 1000 window (on
// a private Xvfb display when there is no DISPLAY): wheel steps from the
// fitted view to one to one, then a drag, each event followed by its frame.
//   draw_cpu_ms     the canvas's draws over the wheel and the drag (p95 ≤ 10)
//   sharp_ms        from the drag's last event to the sharp one-to-one region
//                   of the view it came to rest on (≤ 300), with the glide
//                   after the release (glide_ms) and from the end of the
//                   glide (sharp_after_rest_ms)
//   ui_viewer_decode [DATA_DIR]
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "media/image/image_codec.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "support/cli_bench.hpp"
#include "support/nothing_cached.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/viewer/zoomable_local_file_image.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

fs::path ensurePicture(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path path = dir / "viewer_24mp.jpg";
  if (fs::exists(path)) return path;
  ensureImageCodec();
  vips::VImage x = vips::VImage::xyz(6000, 4000);
  vips::VImage image = (x[0] * 0.0021).sin() * 60 + (x[1] * 0.0015).cos() * 50 + 128;
  image = (image + vips::VImage::gaussnoise(6000, 4000, vips::VImage::option()->set("sigma", 4.0)))
              .bandjoin({image * 0.8, image * 0.6})
              .cast(VIPS_FORMAT_UCHAR);
  image.get_image()->Type = VIPS_INTERPRETATION_sRGB;
  image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 88));
  return path;
}

double medianMs(const std::string& path, ui::DecodeBox box, int& width, int& height) {
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    auto surface = ui::decodeImageSurface(path, box);
    runs.push_back(bench::milliseconds(Clock::now() - start));
    if (!surface) {
      std::fprintf(stderr, "decode failed: %s\n", path.c_str());
      std::exit(1);
    }
    width = surface->get_width();
    height = surface->get_height();
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Surfaces the page hands to its viewer; the page draws itself here.
class NoViewer final : public ui::ZoomableMediaSurface {
 public:
  void present(const ui::ZoomableSurfaceContent&) override {}
};

constexpr int kPageWidth = 1600;
constexpr int kPageHeight = 1000;

// Runs the loop until `done` or `limit` passes; false on the limit.
template <typename F>
bool pumpUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// One event into the canvas, then the frame it causes.
void deliver(Gtk::Widget& canvas, GdkEvent* event, bench::UiFrameStats& stats) {
  event->any.window = GDK_WINDOW(g_object_ref(canvas.get_window()->gobj()));
  event->any.send_event = TRUE;
  const std::size_t before = stats.draws();
  gtk_widget_event(canvas.gobj(), event);
  gdk_event_free(event);
  pumpUntil([&] { return stats.draws() > before; }, std::chrono::milliseconds(200));
}

GdkEvent* scrollUp(double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.direction = GDK_SCROLL_UP;
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.time = GDK_CURRENT_TIME;
  return event;
}

GdkEvent* button(GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.x = x;
  event->button.y = y;
  event->button.time = GDK_CURRENT_TIME;
  return event;
}

GdkEvent* motion(double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.x = x;
  event->motion.y = y;
  event->motion.state = GDK_BUTTON1_MASK;
  event->motion.time = GDK_CURRENT_TIME;
  return event;
}

struct Interaction {
  std::string drawJson = "{}";
  int wheelSteps = 0;
  double scale = 0;
  double sharpMs = -1;
  double glideMs = 0;
  double sharpAfterRestMs = -1;
  SharpRegionRequest region;
};

std::optional<Interaction> interact(const fs::path& picture) {
  std::optional<bench::PrivateSession> session;
  if (!g_getenv("DISPLAY")) {
    session.emplace("ui_viewer_decode");
    if (!session->ok()) return std::nullopt;
    g_setenv("DISPLAY", (":" + session->displayNumber()).c_str(), TRUE);
  }
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_SCALE", "1", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  Gtk::Main::init_gtkmm_internals();

  bench::NothingCached thumbnails;
  ui::DecodedImageCache decoded(512u << 20);
  NoViewer viewer;
  Interaction result;
  {
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(kPageWidth, kPageHeight);
    Gtk::Label failure("cannot show");
    ui::ZoomableLocalFileImage page({thumbnails, decoded}, viewer, failure, picture.string(),
                                    {.aspectRatio = 1.5,
                                     .modifiedTime = 1,
                                     .layoutActive = true,
                                     .screenWidth = kPageWidth,
                                     .screenHeight = kPageHeight});
    window.add(page);
    window.show_all();
    auto& canvas = page.canvas();
    const bool shown = pumpUntil([&] {
      return canvas.get_allocated_width() == kPageWidth && page.pixelSize() && decoded.pending() == 0 &&
             decoded.count() > 0 && page.settled();
    });
    if (!shown) return std::nullopt;

    bench::UiFrameStats stats;
    stats.attach(canvas);
    const double cx = kPageWidth / 2.0;
    const double cy = kPageHeight / 2.0;
    const double oneToOne = double(page.pixelSize()->width) / canvas.model().geometry().rect.width;
    while (canvas.model().transform().s < oneToOne && result.wheelSteps < 60) {
      deliver(canvas, scrollUp(cx, cy), stats);
      ++result.wheelSteps;
      pumpUntil([&] { return !canvas.model().needsFrames(); });
    }
    // Half a second of dragging at a frame per event, then let go.
    double x = cx;
    deliver(canvas, button(GDK_BUTTON_PRESS, x, cy), stats);
    for (int i = 0; i < 30; ++i) {
      x -= 12;
      deliver(canvas, motion(x, cy), stats);
    }
    deliver(canvas, button(GDK_BUTTON_RELEASE, x, cy), stats);
    const auto released = Clock::now();
    // The release glides on; the view comes to rest where the glide ends.
    pumpUntil([&] { return !canvas.model().needsFrames(); });
    const auto rested = Clock::now();
    result.glideMs = bench::milliseconds(rested - released);
    if (pumpUntil([&] { return page.settled() && page.sharpRegion(); })) {
      result.sharpMs = bench::milliseconds(Clock::now() - released);
      result.sharpAfterRestMs = bench::milliseconds(Clock::now() - rested);
      result.region = *page.sharpRegion();
    }
    result.scale = canvas.model().transform().s;
    stats.detach();
    result.drawJson = stats.json();
    window.remove();
  }
  pumpUntil([&] { return decoded.pending() == 0; });
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const fs::path picture = ensurePicture(dir);
  bench::readWholeFile(picture);
  int displayWidth = 0, displayHeight = 0, fullWidth = 0, fullHeight = 0;
  const double display = medianMs(picture.string(), {1600, 1000}, displayWidth, displayHeight);
  const double full = medianMs(picture.string(), {}, fullWidth, fullHeight);
  // The sharp view at one to one: the middle 1600 × 1000 pixels alone.
  std::vector<double> regionRuns;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto region = ui::decodeImageRegionSurface(picture.string(), {2200, 1500, 1600, 1000}, 1600, 1000);
    regionRuns.push_back(bench::milliseconds(std::chrono::steady_clock::now() - start));
    if (!region) {
      std::fprintf(stderr, "region decode failed: %s\n", picture.c_str());
      return 1;
    }
  }
  std::sort(regionRuns.begin(), regionRuns.end());
  const double regionMs = regionRuns[regionRuns.size() / 2];
  std::printf(
      "{\"bench\":\"ui_viewer_decode\",\"picture\":\"6000x4000 JPEG\",\"runs\":%d,"
      "\"display_ms\":%.1f,\"display_size\":\"%dx%d\",\"full_ms\":%.1f,\"full_size\":\"%dx%d\","
      "\"ratio\":%.3f,\"target_ratio\":0.333,\"region_1to1_ms\":%.1f,\"region_size\":\"1600x1000\"}\n",
      kRuns, display, displayWidth, displayHeight, full, fullWidth, fullHeight, display / full, regionMs);

  const auto interaction = interact(picture);
  if (!interaction) {
    std::fprintf(stderr, "ui_viewer_decode: no display for the image page\n");
    return 1;
  }
  const auto& region = interaction->region;
  std::printf(
      "{\"bench\":\"ui_viewer_decode_zoom\",\"page\":\"%dx%d\",\"wheel_steps\":%d,\"scale\":%.2f,"
      "\"draws\":%s,\"sharp_ms\":%.1f,\"glide_ms\":%.1f,\"sharp_after_rest_ms\":%.1f,\"sharp_region\":\"%dx%d at %d,%d "
      "-> %dx%d\","
      "\"target_draw_p95_ms\":10,\"target_sharp_ms\":300}\n",
      kPageWidth, kPageHeight, interaction->wheelSteps, interaction->scale, interaction->drawJson.c_str(),
      interaction->sharpMs, interaction->glideMs, interaction->sharpAfterRestMs, region.source.width,
      region.source.height, region.source.x, region.source.y, region.width, region.height);
  return interaction->sharpMs >= 0 ? 0 : 1;
}
