// Timed CLI: the photo book's page turn on Cairo. For 20 turns of a spread
// (pictures of 3:2 on both faces) it renders the leaf's two faces with the
// page painter, then draws the curl for the frames of a 480 ms turn at
// 60 fps over the pages beneath, as the book's canvas does. Prints, at
// 1280 x 800 and at 1920 x 1080:
//   open_ms          the book's first frame (the first spread) and the
//                    painter's preparation the canvas runs after it
//   face_render_ms   both faces of one turn (p50/p95/max)
//   face_cpu_ms      the same in this thread's CPU time
//   curl_draw_ms     the curl alone, per frame (p50/p95/p99/max)
//   frame_ms         pages beneath plus the curl, per frame (p50/p95/p99/max)
//   curl_half_ms     the curl drawn at half resolution and scaled up, as the
//                    book draws it while the leaf moves
//   curl_cpu_ms      the full-resolution curl in this thread's CPU time, which
//                    a loaded machine does not inflate
// Targets at 1280 x 800: faces <= 30 ms per turn; curl p95 <= 12 ms and
// p99 <= 16 ms. The larger size is printed without a target.
//   ui_book
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <pangomm/init.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "screen_logic/book/book_model.hpp"
#include "support/cli_bench.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/screens/book/book_page_painter.hpp"
#include "ui/screens/book/page_curl_painter.hpp"

namespace {

using namespace lumarex;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 20;
constexpr int kFramesPerTurn = 29;  // 480 ms at 60 fps

Cairo::RefPtr<Cairo::ImageSurface> picture(int width, int height, int seed) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  gradient->add_color_stop_rgb(0, 0.2 + 0.03 * (seed % 7), 0.4, 0.6);
  gradient->add_color_stop_rgb(1, 0.9, 0.7 - 0.02 * (seed % 5), 0.2);
  cr->set_source(gradient);
  cr->paint();
  surface->flush();
  return surface;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void printSummary(const char* name, const std::vector<double>& values) {
  const auto s = bench::summarize(values);
  std::printf("  %-16s p50 %6.2f  p95 %6.2f  p99 %6.2f  max %6.2f  (n=%zu)\n", name, s.p50, s.p95, s.p99, s.max,
              s.count);
}

void run(int width, int height) {
  BookModel book(2 * kTurns + 2);
  book.layout(width, height, true);
  const BookRect left = book.leftRect();
  const BookRect right = book.rightRect();
  const BookInsets insets = bookPageInsets(BookInsets{}, height, book.pageWidth(), 1.0);
  const int decodeWidth = bookDecodeWidth(book.pageWidth(), insets, 1);
  ui::BookPagePainter painter(BookPalette::forTone(false));
  const ui::BookPageTexts texts{"Photo book", "This media could not be displayed", "DejaVu Sans"};

  std::vector<Cairo::RefPtr<Cairo::ImageSurface>> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(picture(decodeWidth, decodeWidth * 2 / 3, i));
  auto pageOf = [&](int index) {
    ui::BookPageContent page;
    page.kind = ui::BookPageContent::Kind::picture;
    page.pageNumber = index + 1;
    page.date = "Saturday, December 13, 2025";
    page.picture = pictures[static_cast<std::size_t>(index) % pictures.size()];
    return page;
  };
  auto face = [&](int index, bool leftSheet) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, int(std::ceil(right.width)), height);
    auto cr = Cairo::Context::create(surface);
    const BookRect rect{0, 0, right.width, right.height};
    painter.paintSheet(cr, rect, leftSheet);
    painter.paintPage(cr, rect, insets, pageOf(index), texts);
    surface->flush();
    return surface;
  };

  auto screen = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  auto cr = Cairo::Context::create(screen);
  std::vector<double> faces, faceCpu, curls, curlCpu, halves, frames;
  // The book opens: its first frame shows the first spread, and after it
  // the canvas prepares the fonts and the shadow the faces use.
  const auto openStart = Clock::now();
  painter.paintSheet(cr, left, true);
  painter.paintPage(cr, left, insets, pageOf(0), texts);
  painter.paintSheet(cr, right, false);
  painter.paintPage(cr, right, insets, pageOf(1), texts);
  screen->flush();
  const auto prepareStart = Clock::now();
  painter.prepare(texts, 1);
  const double firstFrameMs = bench::milliseconds(prepareStart - openStart);
  const double prepareMs = bench::milliseconds(Clock::now() - prepareStart);
  for (int turn = 0; turn < kTurns; ++turn) {
    const int s = turn;
    auto start = Clock::now();
    const double faceCpuStart = threadCpuMs();
    auto front = face(2 * s, false);
    auto back = face(2 * s + 1, true);
    faceCpu.push_back(threadCpuMs() - faceCpuStart);
    faces.push_back(bench::milliseconds(Clock::now() - start));
    for (int f = 1; f <= kFramesPerTurn; ++f) {
      const double t = double(f) / kFramesPerTurn;
      const double p = 1 - std::pow(1 - t, 3);
      const auto frameStart = Clock::now();
      painter.paintSheet(cr, left, true);
      painter.paintPage(cr, left, insets, pageOf(2 * s + 1), texts);
      painter.paintSheet(cr, right, false);
      painter.paintPage(cr, right, insets, pageOf(2 * s + 2), texts);
      const auto curlStart = Clock::now();
      ui::PageCurlPainter::paint(cr, front, back, CurlGeometry{p, 0.5, left.width, right.width, right.height});
      screen->flush();
      const auto end = Clock::now();
      curls.push_back(bench::milliseconds(end - curlStart));
      const double cpuStart = threadCpuMs();
      ui::PageCurlPainter::paint(cr, front, back, CurlGeometry{p, 0.5, left.width, right.width, right.height});
      screen->flush();
      curlCpu.push_back(threadCpuMs() - cpuStart);
      const auto halfStart = Clock::now();
      ui::PageCurlPainter::paintAt(cr, front, back, CurlGeometry{p, 0.5, left.width, right.width, right.height}, 0.5);
      screen->flush();
      halves.push_back(bench::milliseconds(Clock::now() - halfStart));
      frames.push_back(bench::milliseconds(end - frameStart));
    }
  }
  std::printf("%d x %d, %d turns of %d frames\n", width, height, kTurns, kFramesPerTurn);
  std::printf("  %-16s first frame %6.2f  prepare %6.2f\n", "open_ms", firstFrameMs, prepareMs);
  printSummary("face_render_ms", faces);
  printSummary("face_cpu_ms", faceCpu);
  printSummary("curl_draw_ms", curls);
  printSummary("frame_ms", frames);
  printSummary("curl_half_ms", halves);
  printSummary("curl_cpu_ms", curlCpu);
}

}  // namespace

int main() {
  std::setlocale(LC_NUMERIC, "C");
  Pango::init();
  run(1280, 800);
  run(1920, 1080);
  return 0;
}
