/*
 * Runs three rules of the program's start through tables of cases: splitting the command line into
 * a route and other arguments, reading a window decoration layout, and fitting a saved window
 * geometry to the present work areas. Each test passes a row's input to one function and compares
 * the whole result, with the row's label in the trace.
 */
#include <gtest/gtest.h>

#include "runner/command_line.hpp"
#include "runner/decoration_layout.hpp"
#include "runner/window_geometry.hpp"

namespace lumarex::runner {
namespace {

// Only arguments that begin with "--route=" are taken out; the rest keep their order, even an
// empty one. A later route replaces an earlier one, so "--route=/one" followed by "--route="
// leaves no route.
TEST(CommandLineTest, TakesTheRouteOutAndKeepsEverythingElse) {
  using Args = std::vector<std::string>;
  // The link has its own "=" signs, so the route must run from the first one to the end of the
  // argument.
  const std::string link = "/reset-password?token=abc&email=a@b.c";
  struct Case {
    const char* label;
    Args given;
    CommandLine expected;
  };
  const Case cases[] = {
      {"nothing", {}, {{}, std::nullopt}},
      {"a file only", {"photo.jpg"}, {{"photo.jpg"}, std::nullopt}},
      {"a route", {"--route=" + link}, {{}, link}},
      {"a route among files", {"a.jpg", "--route=/home", "-v", "", "b.png"}, {{"a.jpg", "-v", "", "b.png"}, "/home"}},
      {"the last route counts", {"--route=/one", "--route=/two"}, {{}, "/two"}},
      {"an empty route asks for none", {"--route=/one", "--route="}, {{}, std::nullopt}},
      {"another option stays", {"--router=/x", "--route"}, {{"--router=/x", "--route"}, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(splitCommandLine(c.given), c.expected);
  }
}

struct LayoutCase {
  const char* layout;
  std::vector<std::string> buttons;
  const char* side;
};

// A colon parts left from right, and known names from both sides form one list without repeats.
// Names are trimmed but case-sensitive, so "Close" is ignored. The side follows the close button
// where there is one: "close:close,maximize" is left. Without it, "minimize:maximize" is right.
TEST(DecorationLayoutTest, TakesEachButtonOnceAndFindsItsSide) {
  const LayoutCase cases[] = {
      {nullptr, {"minimize", "maximize", "close"}, "right"},
      {"menu:minimize,maximize,close", {"minimize", "maximize", "close"}, "right"},
      {"appmenu:close", {"close"}, "right"},
      {"close,minimize:", {"close", "minimize"}, "left"},
      {"minimize:close", {"minimize", "close"}, "right"},
      {"close:", {"close"}, "left"},
      {"close:close,maximize", {"close", "maximize"}, "left"},
      {"menu:", {}, "none"},
      {"", {}, "none"},
      {"icon, spacer ,\tminimize\t:Close,MAXIMIZE,,maximize", {"minimize", "maximize"}, "right"},
      {"maximize", {"maximize"}, "left"},
      {"minimize:maximize", {"minimize", "maximize"}, "right"},
      {"a:b:close", {}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout ? c.layout : "(unset)");
    CaptionButtons got = parseDecorationLayout(c.layout);
    EXPECT_EQ(got.buttons, c.buttons);
    EXPECT_EQ(got.side, c.side);
  }
}

// The two areas meet at x = 1920. The first area in a list serves as the primary.
const Area kPrimary{0, 0, 1920, 1040};
const Area kRight{1920, 0, 1280, 1024};

struct GeometryCase {
  const char* name;
  SavedGeometry saved;
  std::vector<Area> areas;
  std::optional<RestoredGeometry> expected;
};

// The minimum of 480 by 360 is applied before the area's limit, so a 400 by 300 area still wins. A
// window on no area is centred: (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220. At x = -360 a
// 480 px wide window shows 120 px and stays; at -380 it shows 100 and moves to 0. At x = 1520 an
// 800 px window lies 400 px on each area, and the tie goes to the earlier.
TEST(WindowGeometryTest, FitsSavedGeometryToTheWorkAreas) {
  const GeometryCase cases[] = {
      {"no work area", {800, 600, std::nullopt}, {}, std::nullopt},
      {"zero width", {0, 600, std::nullopt}, {kPrimary}, std::nullopt},
      {"too tall", {800, 100001, std::nullopt}, {kPrimary}, std::nullopt},
      {"largest size kept", {100000, 100000, std::nullopt}, {kPrimary}, RestoredGeometry{0, 0, 1920, 1040, false}},
      {"small grows to the minimum", {300, 200, std::nullopt}, {kPrimary}, RestoredGeometry{0, 0, 480, 360, false}},
      {"minimum then limited by the first area",
       {300, 200, std::nullopt},
       {{0, 0, 400, 300}},
       RestoredGeometry{0, 0, 400, 300, false}},
      {"too large without position", {3000, 2000, std::nullopt}, {kPrimary}, RestoredGeometry{0, 0, 1920, 1040, false}},
      {"position kept", {800, 600, Point{100, 50}}, {kPrimary}, RestoredGeometry{100, 50, 800, 600, true}},
      {"gone monitor centres on the primary",
       {800, 600, Point{5000, 3000}},
       {kPrimary, kRight},
       RestoredGeometry{560, 220, 800, 600, true}},
      {"top strip above the area is clamped",
       {800, 600, Point{100, -10}},
       {kPrimary},
       RestoredGeometry{100, 0, 800, 600, true}},
      {"only 100 of 120 px reachable",
       {480, 400, Point{-380, 100}},
       {kPrimary},
       RestoredGeometry{0, 100, 480, 400, true}},
      {"120 px reachable", {480, 400, Point{-360, 100}}, {kPrimary}, RestoredGeometry{-360, 100, 480, 400, true}},
      {"larger than the chosen area is clamped inside it",
       {2000, 600, Point{-10, 10}},
       {kPrimary},
       RestoredGeometry{0, 10, 1920, 600, true}},
      {"equal overlap picks the earlier area",
       {800, 600, Point{1520, 100}},
       {kPrimary, kRight},
       RestoredGeometry{1520, 100, 800, 600, true}},
      {"larger overlap picks the later area",
       {800, 600, Point{1900, 100}},
       {kPrimary, kRight},
       RestoredGeometry{1900, 100, 800, 600, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fitToWorkAreas(c.saved, c.areas);
    // Must stop the test on a mismatch, because the lines below read both values.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->x, c.expected->x);
    EXPECT_EQ(got->y, c.expected->y);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
    EXPECT_EQ(got->hasPosition, c.expected->hasPosition);
  }
}

}  // namespace
}  // namespace lumarex::runner
