// The frame controls end to end: the real runner with the real app library on
// a private X display whose window manager calls itself "GNOME Shell".
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "runner_harness.hpp"

namespace lumarex::testing {
namespace {

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ChromeE2eTest : public ::testing::Test {
 protected:
  std::optional<std::pair<int, int>> windowSize() {
    std::string out;
    if (sandbox_.runOnDisplay({LUMAREX_X_PROBE, "size"}, &out) != 0) return std::nullopt;
    std::istringstream in(out);
    int w = 0, h = 0;
    in >> w >> h;
    return std::make_pair(w, h);
  }
  Rgb pixel(int x, int y) {
    std::string out;
    Rgb rgb;
    if (sandbox_.runOnDisplay({LUMAREX_X_PROBE, "pixel", std::to_string(x), std::to_string(y)}, &out) != 0) return rgb;
    std::istringstream in(out);
    in >> rgb.r >> rgb.g >> rgb.b;
    return rgb;
  }
  // Whether a caption button's circle is drawn around (cx, cy): its ring
  // differs from the page, and so does its glyph's centre or edge.
  bool circleAt(int cx, int cy, const Rgb& page) { return pixel(cx - 9, cy) != page && pixel(cx + 9, cy) != page; }

  std::string dump(int w, int y) {
    std::ostringstream out;
    out << "width " << w << ":";
    for (int x = w - 130; x < w; x += 4) {
      Rgb p = pixel(x, y);
      out << " " << x << "=" << p.r << "," << p.g << "," << p.b;
    }
    for (int yy = 0; yy < 80; yy += 8) {
      Rgb p = pixel(w - 22, yy);
      out << " y" << yy << "=" << p.r << "," << p.g << "," << p.b;
    }
    return out.str();
  }

  template <typename F>
  bool waitFor(F condition, int timeoutMs = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  RunnerSandbox sandbox_;
};

TEST_F(ChromeE2eTest, GnomeShellGetsThreeDrawnCaptionButtonsAndCloseClosesTheWindow) {
  ASSERT_EQ(sandbox_.runOnDisplay({LUMAREX_FAKE_WM, "GNOME Shell"}), 0);
  Child& app = sandbox_.launch({}, "", "", LUMAREX_REAL_APP);
  std::optional<std::pair<int, int>> size;
  ASSERT_TRUE(waitFor([&] { return (size = windowSize()).has_value(); })) << sandbox_.log(0);
  // The window opens at the runner's default content size, 1280 × 720; a
  // frame drawn around it without a compositor is as wide on every side.
  const int border = (size->first - 1280) / 2;
  ASSERT_GE(border, 0);
  ASSERT_EQ(size->second - 720, 2 * border);
  const int w = 1280 + border;
  const int y = 30 + border;  // the middle of the 60 px title area

  // Minimize, maximize and close at 32 px steps, the last 10 px from the edge.
  const int centres[3] = {w - 86, w - 54, w - 22};
  // The page's colour once the window has settled: the same at two places
  // of the title area on two polls in a row (a first frame can still be
  // drawing, or drawn before the app's style applies).
  Rgb page;
  std::optional<Rgb> previous;
  ASSERT_TRUE(waitFor([&] {
    page = pixel(w / 2, y);
    const bool settled = page.r >= 0 && pixel(w / 4, y) == page && previous == page;
    previous = page;
    return settled && circleAt(centres[2], y, page);
  })) << "no close button drawn "
      << dump(w, y) << "\n"
      << sandbox_.log(0);
  for (int cx : centres) EXPECT_TRUE(circleAt(cx, y, page)) << "no button at " << cx;
  EXPECT_EQ(pixel(w - 38, y), page) << "the gap between maximize and close";
  EXPECT_EQ(pixel(w - 118, y), page) << "no fourth button";
  EXPECT_EQ(pixel(w - 5, y), page) << "10 px clear at the edge";
  EXPECT_EQ(pixel(centres[2], border + 75), page) << "the buttons stay in the 60 px title area";

  ASSERT_EQ(sandbox_.runOnDisplay({LUMAREX_X_PROBE, "click", std::to_string(centres[2]), std::to_string(y)}), 0);
  EXPECT_EQ(app.waitExit(10000), std::optional<int>(0)) << sandbox_.log(0);
  std::string saved = readFile(sandbox_.statePath());
  EXPECT_NE(saved.find("[Window]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Width=1280\nHeight=720\n"), std::string::npos) << saved;
}

TEST_F(ChromeE2eTest, AnotherWindowManagerGetsNoCaptionButtons) {
  ASSERT_TRUE(sandbox_.startOpenbox());
  sandbox_.launch({}, "", "", LUMAREX_REAL_APP);
  std::optional<std::pair<int, int>> size;
  ASSERT_TRUE(waitFor([&] { return (size = windowSize()).has_value(); })) << sandbox_.log(0);
  const int border = std::max(0, (size->first - 1280) / 2);
  const int w = 1280 + border;
  // The app sets its first root only after it has asked for the frame, so
  // once its page shows (the view is black before), any buttons would too.
  const Rgb black{0, 0, 0};
  Rgb page;
  ASSERT_TRUE(waitFor([&] {
    page = pixel(w / 2, 30 + border);
    return page.r >= 0 && page != black;
  })) << "the app's page never showed\n"
      << sandbox_.log(0);
  EXPECT_FALSE(circleAt(w - 22, 30 + border, page)) << sandbox_.log(0);
}

}  // namespace
}  // namespace lumarex::testing
