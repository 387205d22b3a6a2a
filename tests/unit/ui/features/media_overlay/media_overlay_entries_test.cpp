// The chrome's menu tables and the corner menu's size limits.
#include "ui/features/media_overlay/media_overlay_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumarex::testing {
namespace {

using ui::MediaCornerMenuAction;
using ui::MediaOverflowAction;
using ui::MediaOverlayFlags;

// Fixes the language, so the expected labels don't depend on the locale of the machine.
const AppLocalizations& english() {
  return lookupAppLocalizations("en");
}

// An entry's text is a pointer to a member function of AppLocalizations, and calling it on the
// English texts gives the visible label. It's a template so that it serves the entries of both
// menus.
template <typename Entries>
std::vector<std::string> texts(const Entries& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back((english().*entry.text)());
  return out;
}

// Two kinds of flags are set here. The show and can flags admit entries, while isFavorite,
// slideshowRunning and isAlbumCover only choose the wording, such as "Stop slideshow" over "Start
// slideshow".
MediaOverlayFlags everything() {
  return {.isFavorite = true,
          .slideshowRunning = true,
          .showFavorite = true,
          .showSlideshow = true,
          .canMove = true,
          .canEdit = true,
          .canSetWallpaper = true,
          .canExport = true,
          .canTag = true,
          .showAlbumCover = true,
          .isAlbumCover = true,
          .canDelete = true};
}

TEST(MediaOverlayEntries, OverflowMenuAlwaysHoldsCopyToAlbum) {
  const auto none = ui::overflowEntries({});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].action, MediaOverflowAction::copy);
  EXPECT_EQ(texts(none), std::vector<std::string>{"Copy to album"});
}

TEST(MediaOverlayEntries, OverflowMenuInOrderWithEveryFlag) {
  EXPECT_EQ(texts(ui::overflowEntries(everything())),
            (std::vector<std::string>{"Tags", "Remove album cover", "Copy to album", "Move to album", "Export", "Edit",
                                      "Set as wallpaper", "Delete"}));
  auto flags = everything();
  flags.isAlbumCover = false;
  // Index 1 is the album cover entry, after "Tags"; the flag changes its label, not its place.
  EXPECT_EQ(texts(ui::overflowEntries(flags))[1], "Set as album cover");
}

TEST(MediaOverlayEntries, CornerMenuInOrderWithEveryFlagAndItsWidgetNames) {
  const auto entries = ui::cornerMenuEntries(everything());
  EXPECT_EQ(texts(entries), (std::vector<std::string>{"Share", "Remove from favorites", "Stop slideshow", "Show info",
                                                      "Copy to album", "Move to album", "Export", "Edit",
                                                      "Set as wallpaper", "Tags", "Remove album cover", "Delete"}));
  // The names don't follow the labels: "Stop slideshow" is still "slideshow", so a widget can be
  // found whichever way a toggle stands.
  std::vector<std::string> names;
  for (const auto& entry : entries) names.emplace_back(ui::actionName(entry.action));
  EXPECT_EQ(names, (std::vector<std::string>{"share", "favorite", "slideshow", "info", "copy", "move", "export", "edit",
                                             "setAsWallpaper", "tags", "albumCover", "delete"}));
  // Share, Show info and Copy to album appear without any flag of their own. The state flags are
  // left false, hence "Add" and "Start".
  EXPECT_EQ(texts(ui::cornerMenuEntries({.showFavorite = true, .showSlideshow = true})),
            (std::vector<std::string>{"Share", "Add to favorites", "Start slideshow", "Show info", "Copy to album"}));
}

// The divider exists exactly when Delete does, and always right before it.
TEST(MediaOverlayEntries, TheDividerAlwaysPrecedesDelete) {
  for (bool canDelete : {false, true}) {
    auto flags = everything();
    flags.canDelete = canDelete;
    // A generic lambda, because it's called with the entries of both menus.
    auto check = [canDelete](const auto& entries) {
      int dividers = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].dividerBefore) continue;
        ++dividers;
        // The divider's entry must be the last one and must be Delete, so nothing can follow it in
        // either menu.
        EXPECT_EQ(i, entries.size() - 1);
        EXPECT_EQ(ui::actionName(entries[i].action), "delete");
        EXPECT_TRUE(entries[i].danger);
      }
      EXPECT_EQ(dividers, canDelete ? 1 : 0);
    };
    check(ui::overflowEntries(flags));
    check(ui::cornerMenuEntries(flags));
    // Tried again with the other flags off, so the divider can't depend on an optional entry
    // standing before it.
    check(ui::overflowEntries({.canDelete = canDelete}));
    check(ui::cornerMenuEntries({.canDelete = canDelete}));
  }
}

// The height is the larger room above or below the button, less 30, and never under 44. Below the
// first button 800 - 140 - 30 = 630 beats 100 - 30 = 70 above; for the second, 700 - 30 = 670
// above wins. With insets the larger top one, 60, is taken off too: 700 - 60 - 30 = 610. Turned,
// the 60 is ignored and 670 is back.
TEST(MediaOverlayEntries, CornerMenuLimits) {
  // The expected widths fit the screen width less both side insets and 32, held between 160 and
  // 320. 300 - 20 - 20 - 32 gives 228, 1000 - 32 is cut to 320, and 100 - 32 = 68 is raised to
  // 160.
  struct Case {
    const char* what;
    ui::CornerMenuGeometry geometry;
    double maxWidth;
    double maxHeight;
  } cases[] = {
      {"room below wins", {.buttonTop = 100, .buttonBottom = 140, .screenWidth = 1000, .screenHeight = 800}, 320, 630},
      {"room above wins", {.buttonTop = 700, .buttonBottom = 740, .screenWidth = 1000, .screenHeight = 800}, 320, 670},
      {"insets count, the larger of the two",
       {.buttonTop = 700,
        .buttonBottom = 740,
        .screenWidth = 300,
        .screenHeight = 800,
        .systemLeft = 20,
        .systemTop = 40,
        .systemRight = 20,
        .surroundingTop = 60},
       228,
       610},
      {"turned: the surroundings do not count",
       {.buttonTop = 700,
        .buttonBottom = 740,
        .screenWidth = 1000,
        .screenHeight = 800,
        .surroundingTop = 60,
        .turned = true},
       320,
       670},
      {"a tiny window keeps 44 by 160",
       {.buttonTop = 10, .buttonBottom = 50, .screenWidth = 100, .screenHeight = 60},
       160,
       44},
  };
  for (const auto& c : cases) {
    const auto limits = ui::cornerMenuLimits(c.geometry);
    EXPECT_DOUBLE_EQ(limits.maxWidth, c.maxWidth) << c.what;
    EXPECT_DOUBLE_EQ(limits.maxHeight, c.maxHeight) << c.what;
  }
  // Limits that nobody has worked out leave the height free.
  EXPECT_EQ(ui::CornerMenuLimits{}.maxHeight, ui::CornerMenuLimits::kUnbounded);
}

}  // namespace
}  // namespace lumarex::testing
