/*
 * Holds the page position of a book and derives from it what to draw, in single pages or two-page
 * spreads. layout() chooses the mode, and the rectangle, turn and page queries branch on it. Since
 * that choice reads the page count, call layout() again after setPageCount(). Spread s has page
 * 2s-1 on the left and 2s on the right, so page 0 stands alone on the right of spread 0.
 */
#include "screen_logic/book/book_model.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

BookPalette BookPalette::forTone(bool dark) {
  if (dark)
    return BookPalette{Color(0xFF111418), Color(0xFF191D22), Color(0x66000000), Color(0xFFF3F6FA),
                       Color(0xFF98A2B0), Color(0xFF2E353F), Color(0x59000000)};
  return BookPalette{Color(0xFFF7F4EA), Color(0xFFE7E0CF), Color(0x33342A20), Color(0xFF20242B),
                     Color(0xFF676D77), Color(0xFF8F846C), Color(0x1F2A2417)};
}

double bookInsetFactor(int level) {
  switch (level) {
    case 1:
      return 0.35;
    case 2:
      return 0.65;
    case 4:
      return 1.5;
    case 5:
      return 2.1;
    // Level 3 and any level outside 1 to 5 end here.
    default:
      return 1.0;
  }
}

// Both sides use the larger system inset, which keeps the page centred. The minimum of 20 applies
// before the factor: a 300 wide page at 0.35 gets 20 * 0.35 = 7, not 20.
BookInsets bookPageInsets(const BookInsets& system, double viewHeight, double pageWidth, double factor) {
  const double side = std::max(system.left, system.right);
  const double horizontal = std::max(20.0, pageWidth * 0.06) * factor;
  const double vertical = std::max(20.0, viewHeight * 0.035) * factor;
  return BookInsets{side + horizontal, system.top + vertical, side + horizontal, system.bottom + vertical};
}

int bookDecodeWidth(double pageWidth, const BookInsets& insets, double scale) {
  const double width = (pageWidth - insets.left - insets.right) * scale;
  // The small tolerance absorbs rounding noise: 300.0000000001 gives 300 pixels, not 301.
  return width <= 0 ? 0 : static_cast<int>(std::ceil(width - 1e-9));
}

void BookModel::setPageCount(int count) {
  pageCount_ = std::max(count, 0);
  clamp();
}

void BookModel::setPageIndex(int index) {
  pageIndex_ = index;
  clamp();
}

void BookModel::clamp() {
  // The inner max keeps the upper bound at 0 for an empty book; std::clamp requires that it is not
  // below the lower one.
  pageIndex_ = std::clamp(pageIndex_, 0, std::max(0, pageCount_ - 1));
}

void BookModel::layout(double width, double height, bool automaticLayout) {
  width_ = std::max(width, 1.0);
  height_ = std::max(height, 1.0);
  spreads_ = automaticLayout && width_ >= height_ && pageCount_ >= 2;
}

BookRect BookModel::leftRect() const {
  if (!spreads_) return BookRect{0, 0, width_, height_};
  return BookRect{0, 0, width_ / 2, height_};
}

BookRect BookModel::rightRect() const {
  if (!spreads_) return BookRect{0, 0, width_, height_};
  return BookRect{width_ / 2, 0, width_ / 2, height_};
}

std::optional<int> BookModel::pageNumber(int index) const {
  if (!hasPage(index)) return std::nullopt;
  return index + 1;
}

bool BookModel::canTurnForward() const {
  return spreads_ ? spreadRightIndex() < pageCount_ - 1 : pageIndex_ < pageCount_ - 1;
}

bool BookModel::canTurnBackward() const {
  return spreads_ ? spreadIndex() > 0 : pageIndex_ > 0;
}

bool BookModel::canTurn(PageTurnDirection direction) const {
  return direction == PageTurnDirection::forward ? canTurnForward() : canTurnBackward();
}

void BookModel::completeTurn(PageTurnDirection direction) {
  const int step = spreads_ ? 2 : 1;
  // A step may overshoot and still reach the right spread: with 4 pages, 2 + 2 = 4 is clamped to
  // 3, the left page of spread 2.
  pageIndex_ += direction == PageTurnDirection::forward ? step : -step;
  clamp();
}

// Gives the pages lying under a turning leaf, while leafFaces gives those on it. Turning forward
// from spread 1 shows 1 and 4 below, with 2 and 3 on the leaf. Results may lie outside the book,
// such as -1, and are not filtered here.
std::pair<int, int> BookModel::shownPages(std::optional<PageTurnDirection> turning) const {
  if (!spreads_) {
    const int page = turning == PageTurnDirection::forward ? pageIndex_ + 1 : pageIndex_;
    return {page, page};
  }
  const int s = spreadIndex();
  if (turning == PageTurnDirection::forward) return {2 * s - 1, 2 * s + 2};
  if (turning == PageTurnDirection::backward) return {2 * s - 3, 2 * s};
  return {2 * s - 1, 2 * s};
}

LeafFacePages BookModel::leafFaces(PageTurnDirection direction) const {
  const bool forward = direction == PageTurnDirection::forward;
  if (!spreads_) return LeafFacePages{forward ? pageIndex_ : pageIndex_ - 1, std::nullopt};
  const int s = spreadIndex();
  return forward ? LeafFacePages{2 * s, 2 * s + 1} : LeafFacePages{2 * s - 2, 2 * s - 1};
}

int BookModel::pageAt(double x) const {
  if (!spreads_) return pageIndex_;
  return x >= width_ / 2 ? spreadRightIndex() : spreadLeftIndex();
}

std::vector<int> BookModel::neighbourPages() const {
  const int s = spreadIndex();
  const int i = pageIndex_;
  // The nearest pages come first, forward before backward: a single page 5 gives 6, 4, 7, 3, and
  // spread 2 gives 5, 6, 2, 1. Pages outside the book are dropped below.
  const int order[4] = {spreads_ ? 2 * s + 1 : i + 1, spreads_ ? 2 * s + 2 : i - 1, spreads_ ? 2 * s - 2 : i + 2,
                        spreads_ ? 2 * s - 3 : i - 2};
  std::vector<int> pages;
  for (int page : order)
    if (hasPage(page)) pages.push_back(page);
  return pages;
}

}  // namespace lumarex
