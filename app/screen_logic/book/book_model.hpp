#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "screen_logic/book/page_turn.hpp"
#include "themes/color.hpp"

namespace lumarex {

// A rectangle in logical pixels.
struct BookRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const BookRect&) const = default;
};

// Space around a page's content, in logical pixels.
struct BookInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const BookInsets&) const = default;
};

// The seven colours of the book's paper, chosen by the page tone.
struct BookPalette {
  Color paper;
  Color paperShade;
  Color gutter;
  Color ink;
  Color mutedInk;
  Color photoFrame;
  Color photoShadow;
  bool operator==(const BookPalette&) const = default;

  static BookPalette forTone(bool dark);
};

// The margin factor of the page-margin setting's five levels (1..5); the
// middle level outside that range.
double bookInsetFactor(int level);

// The insets of every page of a book whose pages are `pageWidth` wide and
// `viewHeight` high, inside the window's system insets.
BookInsets bookPageInsets(const BookInsets& system, double viewHeight, double pageWidth, double factor);

// Width in physical pixels a page's picture is decoded to.
int bookDecodeWidth(double pageWidth, const BookInsets& insets, double scale);

// The pages on the turning leaf's two faces; without spreads the back is a
// blank sheet (none).
struct LeafFacePages {
  int front = -1;
  std::optional<int> back;
  bool operator==(const LeafFacePages&) const = default;
};

// The pages of a photo book and which of them are shown: one page at a time
// or two facing pages (a spread) with the title page before the first
// picture. Page indices below 0 are the title page; indices past the last
// page are empty pages.
class BookModel {
 public:
  explicit BookModel(int pageCount = 0) : pageCount_(pageCount < 0 ? 0 : pageCount) {}

  int pageCount() const { return pageCount_; }
  int pageIndex() const { return pageIndex_; }
  // A new page count keeps the page index, clamped into the pages.
  void setPageCount(int count);
  void setPageIndex(int index);

  // Chooses spreads or single pages for a view of this size; the page index
  // stays whatever the choice.
  void layout(double width, double height, bool automaticLayout);
  bool spreads() const { return spreads_; }
  double viewWidth() const { return width_; }
  double viewHeight() const { return height_; }
  double pageWidth() const { return spreads_ ? width_ / 2 : width_; }
  BookRect leftRect() const;
  BookRect rightRect() const;

  int spreadIndex() const { return (pageIndex_ + 1) / 2; }
  int spreadLeftIndex() const { return 2 * spreadIndex() - 1; }
  int spreadRightIndex() const { return 2 * spreadIndex(); }

  bool hasPage(int index) const { return index >= 0 && index < pageCount_; }
  // index + 1 for a page, none for the title and empty pages.
  std::optional<int> pageNumber(int index) const;

  bool canTurnForward() const;
  bool canTurnBackward() const;
  bool canTurn(PageTurnDirection direction) const;
  // Moves the page index by a completed turn.
  void completeTurn(PageTurnDirection direction);

  // The pages shown left and right (both the same without spreads), with
  // what lies under the leaf while a turn in `turning` runs.
  std::pair<int, int> shownPages(std::optional<PageTurnDirection> turning) const;
  LeafFacePages leafFaces(PageTurnDirection direction) const;
  // The page under a point of the view, by its x.
  int pageAt(double x) const;
  // Pages worth decoding ahead, nearest first, all within the pages.
  std::vector<int> neighbourPages() const;

 private:
  void clamp();

  int pageCount_ = 0;
  int pageIndex_ = 0;
  bool spreads_ = false;
  double width_ = 1;
  double height_ = 1;
};

}  // namespace lumarex
