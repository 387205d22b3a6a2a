// Timed CLI: what the viewer's image page decodes before the first sharp
// frame, side by side in one run over the same 24-megapixel JPEG (read once
// before, so the page cache is warm for both):
//   display   the picture shrunk on load into the 1600 × 1000 page
//   full      the same file at its own size with the same codec
// Prints the median of 5 runs of each and their ratio (target ≤ 1/3).
//   ui_viewer_decode [DATA_DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <vips/vips8>

#include "common/image/image_codec.hpp"
#include "support/cli_bench.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const fs::path picture = ensurePicture(dir);
  bench::readWholeFile(picture);
  int displayWidth = 0, displayHeight = 0, fullWidth = 0, fullHeight = 0;
  const double display = medianMs(picture.string(), {1600, 1000}, displayWidth, displayHeight);
  const double full = medianMs(picture.string(), {}, fullWidth, fullHeight);
  std::printf(
      "{\"bench\":\"ui_viewer_decode\",\"picture\":\"6000x4000 JPEG\",\"runs\":%d,"
      "\"display_ms\":%.1f,\"display_size\":\"%dx%d\",\"full_ms\":%.1f,\"full_size\":\"%dx%d\","
      "\"ratio\":%.3f,\"target_ratio\":0.333}\n",
      kRuns, display, displayWidth, displayHeight, full, fullWidth, fullHeight, display / full);
  return 0;
}
