#pragma once

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <pangomm/layout.h>

#include <optional>
#include <string>

#include "screen_logic/book/book_model.hpp"

namespace lumarex::ui {

// What one page of the book shows.
struct BookPageContent {
  enum class Kind { title, empty, picture };
  Kind kind = Kind::empty;
  // The book's title, on the title page.
  std::string title;
  std::optional<int> pageNumber;
  // The caption's date; empty without an item.
  std::string date;
  // The decoded picture; empty while it loads (the mat stays empty).
  Cairo::RefPtr<Cairo::ImageSurface> picture;
  // No picture can be shown: the fallback instead.
  bool failed = false;
};

// The texts the pages draw besides their own.
struct BookPageTexts {
  std::string photoBookLabel;
  std::string loadFailed;
  std::string fontFamily = "Sans";
};

// Paints the book's sheets and pages with Cairo and Pango: the paper
// gradient of a sheet, the picture on its mat with a soft shadow and a thin
// frame, the caption row, the title page and the failure view. The same
// painter draws the pages on screen and the faces of a turning leaf.
class BookPagePainter {
 public:
  static constexpr double kCaptionHeight = 26;
  static constexpr double kCaptionGap = 12;

  explicit BookPagePainter(BookPalette palette) : palette_(palette) {}

  const BookPalette& palette() const { return palette_; }
  void setPalette(const BookPalette& palette) { palette_ = palette; }

  // The paper gradient, its shade at the spine.
  void paintSheet(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect, bool isLeft) const;
  // Plain paper.
  void paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect) const;
  // Builds what the first page would otherwise build on its way: the
  // shadow's blurred square and the fonts of the captions and the title
  // page at `scale` device pixels per unit, which a face rendered at the
  // display's scale factor uses. Run it once the book is shown, so the
  // first turn's faces find them ready.
  void prepare(const BookPageTexts& texts, double scale) const;
  // One page's content inside its insets.
  void paintPage(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect, const BookInsets& insets,
                 const BookPageContent& page, const BookPageTexts& texts) const;

  // Where a picture of `aspectRatio` lies on a page: centred in the picture
  // area, as large as fits.
  static BookRect pictureBox(const BookRect& rect, const BookInsets& insets, double aspectRatio);
  static BookRect pictureArea(const BookRect& rect, const BookInsets& insets);

 private:
  void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area, const BookPageContent& page) const;
  void paintShadow(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& box) const;
  const Cairo::RefPtr<Cairo::ImageSurface>& shadowTile() const;
  void paintTitle(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area, const std::string& title,
                  const BookPageTexts& texts) const;
  void paintFallback(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area, const BookPageTexts& texts) const;
  void paintCaption(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& row, const BookPageContent& page,
                    const BookPageTexts& texts) const;

  BookPalette palette_;
  // The blurred square the shadows are cut from, made once.
  mutable Cairo::RefPtr<Cairo::ImageSurface> shadowTile_;
};

}  // namespace lumarex::ui
