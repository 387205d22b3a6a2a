/*
 * Tests the book view's rules without a window: which pages are shown, turned and loaded next, how
 * wide the margins are, and how captions and colours come out. The model holds a page count and a
 * current page index; layout decides from the window size whether one page or a spread of two is
 * shown, and the other answers follow from these. Page indexes start at 0, and a spread can have a
 * side with no page.
 */
#include "screen_logic/book/book_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "screen_logic/book/book_caption_date.hpp"
#include "support/contrast.hpp"

namespace lumarex {
namespace {

constexpr double kLandscapeW = 1280, kLandscapeH = 800;
constexpr double kPortraitW = 600, kPortraitH = 900;

// A spread needs all three conditions: automatic layout, a width at least equal to the height, and
// two or more pages. A page then gets half the window, 640 of 1280.
TEST(BookModel, ChoosesSpreadsOnlyForAutomaticLandscapeBooksOfTwoPages) {
  struct Case {
    const char* name;
    int pages;
    double width, height;
    bool automatic;
    bool spreads;
  };
  const Case cases[] = {
      {"one picture stays a single page in landscape", 1, kLandscapeW, kLandscapeH, true, false},
      {"two pictures in landscape", 2, kLandscapeW, kLandscapeH, true, true},
      {"square window counts as landscape", 3, 800, 800, true, true},
      {"portrait window", 5, kPortraitW, kPortraitH, true, false},
      {"single-page layout", 5, kLandscapeW, kLandscapeH, false, false},
      {"no pictures", 0, kLandscapeW, kLandscapeH, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookModel book(c.pages);
    book.layout(c.width, c.height, c.automatic);
    EXPECT_EQ(book.spreads(), c.spreads);
    EXPECT_DOUBLE_EQ(book.pageWidth(), c.spreads ? c.width / 2 : c.width);
  }
}

// Page 0 stands alone on the right of the first spread, so spread s shows pages 2s - 1 and 2s.
// That gives -1 and 0 at first, then 1 and 2. Neither -1 nor 2 exists in a book of two pages, so
// hasPage has to be asked before a shown index is used.
TEST(BookModel, TwoPicturesMakeATitleSpreadAndOneWithAnEmptyRightPage) {
  BookModel book(2);
  book.layout(kLandscapeW, kLandscapeH, true);
  EXPECT_EQ(book.spreadIndex(), 0);
  EXPECT_EQ(book.shownPages(std::nullopt), std::make_pair(-1, 0));
  EXPECT_FALSE(book.hasPage(-1));
  EXPECT_EQ(book.pageNumber(0), 1);
  EXPECT_EQ(book.pageNumber(-1), std::nullopt);
  EXPECT_FALSE(book.canTurnBackward());
  ASSERT_TRUE(book.canTurnForward());

  // A forward turn lands on the left page of the next spread, index 1, not on index 0 + 2.
  book.completeTurn(PageTurnDirection::forward);
  EXPECT_EQ(book.pageIndex(), 1);
  EXPECT_EQ(book.spreadIndex(), 1);
  EXPECT_EQ(book.shownPages(std::nullopt), std::make_pair(1, 2));
  EXPECT_EQ(book.pageNumber(1), 2);
  EXPECT_FALSE(book.hasPage(2));
  EXPECT_FALSE(book.canTurnForward());
  EXPECT_TRUE(book.canTurnBackward());
}

// Landscape shows page 2 as the right half of spread 1 but leaves the index at 2. Were it moved to
// the left page, the return to portrait would show page 1.
TEST(BookModel, KeepsThePageAcrossLandscapeAndPortrait) {
  BookModel book(5);
  book.layout(kPortraitW, kPortraitH, true);
  book.setPageIndex(2);
  EXPECT_EQ(book.shownPages(std::nullopt), std::make_pair(2, 2));

  book.layout(kLandscapeW, kLandscapeH, true);
  EXPECT_EQ(book.spreadIndex(), 1);
  EXPECT_EQ(book.shownPages(std::nullopt), std::make_pair(1, 2));
  EXPECT_EQ(book.pageNumber(1), 2);
  EXPECT_EQ(book.pageNumber(2), 3);

  book.layout(kPortraitW, kPortraitH, true);
  EXPECT_EQ(book.pageIndex(), 2);
  EXPECT_EQ(book.shownPages(std::nullopt), std::make_pair(2, 2));
}

// In landscape the ends are judged by spread, not by page. Index 2 lies on spread 1 (pages 1 and
// 2): with three pages that is the last spread, with four pages page 3 still follows.
TEST(BookModel, TurnRulesAtTheEnds) {
  struct Case {
    const char* name;
    int pages;
    int index;
    bool landscape;
    bool forward;
    bool backward;
  };
  const Case cases[] = {
      {"first spread", 4, 0, true, true, false},          {"last spread with both pages", 3, 2, true, false, true},
      {"spread before the last", 4, 2, true, true, true}, {"first single page", 3, 0, false, true, false},
      {"last single page", 3, 2, false, false, true},     {"only page", 1, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookModel book(c.pages);
    book.layout(c.landscape ? kLandscapeW : kPortraitW, c.landscape ? kLandscapeH : kPortraitH, true);
    book.setPageIndex(c.index);
    EXPECT_EQ(book.canTurnForward(), c.forward);
    EXPECT_EQ(book.canTurnBackward(), c.backward);
  }
}

TEST(BookModel, UnderlayFacesAndNeighbours) {
  BookModel book(8);
  book.layout(kLandscapeW, kLandscapeH, true);
  book.setPageIndex(3);  // spread 2: pages 3 and 4
  // These are the pages lying under the moving leaf. Going forward, the leaf carries 4 and 5, so 3
  // stays on the left and 6 is uncovered on the right. Going backward, it carries 2 and 3, between
  // 1 and 4.
  EXPECT_EQ(book.shownPages(PageTurnDirection::forward), std::make_pair(3, 6));
  EXPECT_EQ(book.shownPages(PageTurnDirection::backward), std::make_pair(1, 4));
  EXPECT_EQ(book.leafFaces(PageTurnDirection::forward), (LeafFacePages{4, 5}));
  EXPECT_EQ(book.leafFaces(PageTurnDirection::backward), (LeafFacePages{2, 3}));
  // The next spread comes first, then the previous one with its nearer page ahead.
  EXPECT_EQ(book.neighbourPages(), (std::vector<int>{5, 6, 2, 1}));
  EXPECT_EQ(book.pageAt(kLandscapeW / 2 - 1), 3);
  // The middle line itself belongs to the right page: x = 639 hits page 3, x = 640 page 4.
  EXPECT_EQ(book.pageAt(kLandscapeW / 2), 4);

  book.layout(kPortraitW, kPortraitH, true);
  // With single pages a forward turn lifts page 3 off page 4, while a backward turn lays page 2
  // over page 3. The leaf has no page on its back.
  EXPECT_EQ(book.shownPages(PageTurnDirection::forward), std::make_pair(4, 4));
  EXPECT_EQ(book.shownPages(PageTurnDirection::backward), std::make_pair(3, 3));
  EXPECT_EQ(book.leafFaces(PageTurnDirection::forward), (LeafFacePages{3, std::nullopt}));
  EXPECT_EQ(book.leafFaces(PageTurnDirection::backward), (LeafFacePages{2, std::nullopt}));
  // Nearest pages come first, the next before the previous, up to two away. On the last page, 7,
  // only 6 and 5 remain.
  EXPECT_EQ(book.neighbourPages(), (std::vector<int>{4, 2, 5, 1}));
  book.setPageIndex(7);
  EXPECT_EQ(book.neighbourPages(), (std::vector<int>{6, 5}));
}

TEST(BookModel, RemovalsClampThePage) {
  BookModel book(5);
  book.setPageIndex(4);
  book.setPageCount(3);
  EXPECT_EQ(book.pageIndex(), 2);
  // An empty book also reports index 0, so the index alone does not prove that a page exists.
  book.setPageCount(0);
  EXPECT_EQ(book.pageIndex(), 0);
  book.setPageIndex(-3);
  EXPECT_EQ(book.pageIndex(), 0);
}

// The fields run left, top, right, bottom. Both sides use the larger of the system's side insets,
// here 10 rather than 4, so the page stays centred; top and bottom keep their own. The minimum of
// 20 applies before the level's factor, which is why the narrowest level can give 38.4 * 0.35 =
// 13.44. Level 3 has factor 1.
TEST(BookInsets, FollowThePageAndTheMarginLevel) {
  const BookInsets system{4, 30, 10, 8};
  struct Case {
    const char* name;
    double height, pageWidth;
    int level;
    BookInsets expected;
  };
  const Case cases[] = {
      {"wide page", 800, 640, 3, {10 + 38.4, 30 + 28, 10 + 38.4, 8 + 28}},
      {"small page keeps the minimum", 400, 200, 3, {10 + 20, 30 + 20, 10 + 20, 8 + 20}},
      {"widest margin", 800, 640, 5, {10 + 38.4 * 2.1, 30 + 28 * 2.1, 10 + 38.4 * 2.1, 8 + 28 * 2.1}},
      {"narrowest margin", 800, 640, 1, {10 + 38.4 * 0.35, 30 + 28 * 0.35, 10 + 38.4 * 0.35, 8 + 28 * 0.35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BookInsets insets = bookPageInsets(system, c.height, c.pageWidth, bookInsetFactor(c.level));
    EXPECT_NEAR(insets.left, c.expected.left, 1e-9);
    EXPECT_NEAR(insets.top, c.expected.top, 1e-9);
    EXPECT_NEAR(insets.right, c.expected.right, 1e-9);
    EXPECT_NEAR(insets.bottom, c.expected.bottom, 1e-9);
  }
  // The width left between the margins is scaled, then rounded up: 640 - 76.8 = 563.2 gives 564,
  // and twice that, 1126.4, gives 1127. Rounding before scaling would give 1128. Margins wider
  // than the page give 0, not a negative width.
  EXPECT_EQ(bookDecodeWidth(640, BookInsets{38.4, 0, 38.4, 0}, 1), 564);
  EXPECT_EQ(bookDecodeWidth(640, BookInsets{38.4, 0, 38.4, 0}, 2), 1127);
  EXPECT_EQ(bookDecodeWidth(30, BookInsets{20, 0, 20, 0}, 1), 0);
}

TEST(BookPalette, DarkToneIsDark) {
  EXPECT_NE(BookPalette::forTone(true), BookPalette::forTone(false));
  EXPECT_LT(BookPalette::forTone(true).paper.red(), 0x40);
  EXPECT_GT(BookPalette::forTone(false).paper.red(), 0xC0);
}

TEST(BookCaptionDate, IsTheLocalesFullDate) {
  // One minute before midnight, so a conversion that moved the time forward would show up as the
  // next day.
  const localtime::CivilTime date{2025, 12, 13, 23, 59, 0, 0};
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "Saturday, December 13, 2025"},
      {"de", "Samstag, 13. Dezember 2025"},
      {"fr", "samedi 13 décembre 2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(bookCaptionDate(c.locale, date), c.expected) << c.locale;
}

// The book's ink on its paper, in both tones: the title and page numbers
// wherever the sheet's gradient puts them, captions on the page face.
TEST(BookPaletteContrast, TheInkReadsOnThePaper) {
  using ::lumarex::testing::contrastRatio;
  using ::lumarex::testing::kTextContrast;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const BookPalette palette = BookPalette::forTone(dark);
    EXPECT_GE(contrastRatio(palette.ink, palette.paper), kTextContrast);
    EXPECT_GE(contrastRatio(palette.ink, palette.paperShade), kTextContrast);
    EXPECT_GE(contrastRatio(palette.mutedInk, palette.paper), kTextContrast);
  }
}

}  // namespace
}  // namespace lumarex
