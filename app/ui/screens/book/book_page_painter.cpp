/*
 * Draws a book page with Cairo and Pango: a title, a picture, a failure message or nothing, with a
 * caption row below. paintPage sets the clip and hands the area from pictureArea to the routine
 * for the page's kind; the sheet or plain paper is painted separately and has to come first. A
 * picture gets a soft shadow, cut from one blurred tile that shadowTile builds on first use and
 * keeps. prepare builds that tile and lays out the fonts ahead of time.
 */
#include "ui/screens/book/book_page_painter.hpp"

#include <pangomm/attributes.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumarex::ui {

namespace {

constexpr double kShadowOffset = 10;
constexpr double kShadowBlur = 18;
// The shadow reaches this far beyond the box (three sigmas of the blur).
constexpr int kShadowExtent = 32;

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.opacity());
}

Glib::RefPtr<Pango::Layout> textLayout(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& family, double size,
                                       int weight, const std::string& text) {
  auto layout = Pango::Layout::create(cr);
  Pango::FontDescription font;
  font.set_family(family);
  // An absolute size is in Pango units rather than points, so a size of 12 means 12 drawing units
  // whatever the font resolution.
  font.set_absolute_size(size * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(weight));
  layout->set_font_description(font);
  layout->set_text(text);  // plain text, never markup
  return layout;
}

// One pass of a horizontal then vertical box blur over an A8 image.
void boxBlur(std::vector<double>& alpha, int size, int radius) {
  // alpha must hold size * size values. The first round averages along rows, the second along
  // columns; the swap feeds the first result to the second and leaves the final one in alpha.
  std::vector<double> tmp(alpha.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int line = 0; line < size; ++line) {
      for (int i = 0; i < size; ++i) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          // Reading past an edge repeats the edge pixel, so the divisor can stay 2 * radius + 1
          // and an even area keeps its value.
          const int j = std::clamp(i + k, 0, size - 1);
          sum += pass == 0 ? alpha[line * size + j] : alpha[j * size + line];
        }
        (pass == 0 ? tmp[line * size + i] : tmp[i * size + line]) = sum / (2 * radius + 1);
      }
    }
    alpha.swap(tmp);
  }
}

}  // namespace

// The shaded end falls on the inner edge: at the right of a left sheet and at the left of a right
// sheet, so that two facing sheets meet in paperShade at the spine.
void BookPagePainter::paintSheet(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect, bool isLeft) const {
  auto gradient = Cairo::LinearGradient::create(rect.x, 0, rect.x + rect.width, 0);
  const Color left = isLeft ? palette_.paper : palette_.paperShade;
  const Color right = isLeft ? palette_.paperShade : palette_.paper;
  gradient->add_color_stop_rgba(0, left.red() / 255.0, left.green() / 255.0, left.blue() / 255.0, left.opacity());
  gradient->add_color_stop_rgba(1, right.red() / 255.0, right.green() / 255.0, right.blue() / 255.0, right.opacity());
  cr->save();
  cr->rectangle(rect.x, rect.y, rect.width, rect.height);
  cr->set_source(gradient);
  cr->fill();
  cr->restore();
}

void BookPagePainter::paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect) const {
  cr->save();
  cr->rectangle(rect.x, rect.y, rect.width, rect.height);
  setColor(cr, palette_.paper);
  cr->fill();
  cr->restore();
}

BookRect BookPagePainter::pictureArea(const BookRect& rect, const BookInsets& insets) {
  const double width = std::max(0.0, rect.width - insets.left - insets.right);
  // The caption row is taken off here, so it keeps its place whatever the picture's shape.
  const double height = std::max(0.0, rect.height - insets.top - insets.bottom - kCaptionGap - kCaptionHeight);
  return BookRect{rect.x + insets.left, rect.y + insets.top, width, height};
}

// Fits by width first, then by height. In an area of 300 by 400, an aspect of 1.5 gives 300 by
// 200, moved down by 100; an aspect of 0.5 would need a height of 600, so it becomes 200 by 400,
// moved right by 50.
BookRect BookPagePainter::pictureBox(const BookRect& rect, const BookInsets& insets, double aspectRatio) {
  const BookRect area = pictureArea(rect, insets);
  if (aspectRatio <= 0 || area.width <= 0 || area.height <= 0) return BookRect{area.x, area.y, 0, 0};
  double width = area.width;
  double height = width / aspectRatio;
  if (height > area.height) {
    height = area.height;
    width = height * aspectRatio;
  }
  return BookRect{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

void BookPagePainter::paintPage(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& rect, const BookInsets& insets,
                                const BookPageContent& page, const BookPageTexts& texts) const {
  const BookRect area = pictureArea(rect, insets);
  cr->save();
  // The clip keeps the shadow and long texts from spilling onto the neighbouring page.
  cr->rectangle(rect.x, rect.y, rect.width, rect.height);
  cr->clip();
  switch (page.kind) {
    case BookPageContent::Kind::title:
      paintTitle(cr, area, page.title, texts);
      break;
    case BookPageContent::Kind::picture:
      if (page.failed)
        paintFallback(cr, area, texts);
      else
        paintPicture(cr, area, page);
      break;
    case BookPageContent::Kind::empty:
      break;
  }
  const BookRect row{area.x, area.y + area.height + kCaptionGap, area.width, kCaptionHeight};
  paintCaption(cr, row, page, texts);
  cr->restore();
}

void BookPagePainter::paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area,
                                   const BookPageContent& page) const {
  const auto& picture = page.picture;
  if (!picture || picture->get_width() <= 0 || picture->get_height() <= 0) return;
  const double aspect = double(picture->get_width()) / picture->get_height();
  double width = area.width;
  double height = width / aspect;
  if (height > area.height) {
    height = area.height;
    width = height * aspect;
  }
  if (width <= 0 || height <= 0) return;
  const BookRect box{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
  paintShadow(cr, box);
  cr->save();
  cr->rectangle(box.x, box.y, box.width, box.height);
  // Paper goes under the picture, so that transparent pixels show it and not the shadow. The path
  // is kept to clip the paint() below, which fills the whole clip.
  setColor(cr, palette_.paper);
  cr->fill_preserve();
  cr->clip();
  cr->translate(box.x, box.y);
  cr->scale(box.width / picture->get_width(), box.height / picture->get_height());
  auto pattern = Cairo::SurfacePattern::create(picture);
  pattern->set_filter(Cairo::FILTER_GOOD);
  cr->set_source(pattern);
  cr->paint();
  cr->restore();
  cr->save();
  cr->rectangle(box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
  cr->set_line_width(1);
  setColor(cr, palette_.photoFrame);
  cr->stroke();
  cr->restore();
}

const Cairo::RefPtr<Cairo::ImageSurface>& BookPagePainter::shadowTile() const {
  constexpr int e = kShadowExtent;
  constexpr int size = 6 * e;  // the square covers e..5e
  // The tile holds coverage without colour, so paintShadow can tint it from the current palette
  // and it needs building just once.
  if (!shadowTile_) {
    std::vector<double> alpha(size * size, 0.0);
    for (int y = e; y < 5 * e; ++y)
      for (int x = e; x < 5 * e; ++x) alpha[y * size + x] = 1;
    // Three box passes come close to the Gaussian of the blur.
    const int radius = static_cast<int>(std::lround(kShadowBlur * 0.57735 + 0.5));
    for (int i = 0; i < 3; ++i) boxBlur(alpha, size, radius / 2 + 1);
    shadowTile_ = Cairo::ImageSurface::create(Cairo::FORMAT_A8, size, size);
    // Cairo requires flush() before direct access to the pixels and mark_dirty() after it. Rows
    // are stride bytes apart, which may be more than size.
    shadowTile_->flush();
    unsigned char* data = shadowTile_->get_data();
    const int stride = shadowTile_->get_stride();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        data[y * stride + x] = static_cast<unsigned char>(std::lround(std::clamp(alpha[y * size + x], 0.0, 1.0) * 255));
    shadowTile_->mark_dirty();
  }
  return shadowTile_;
}

void BookPagePainter::prepare(const BookPageTexts& texts, double scale) const {
  shadowTile();
  // Every font the pages use, laid out and drawn once: the caption's date
  // and page number, the title page's label and heading.
  auto scratch = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 8, 8);
  auto cr = Cairo::Context::create(scratch);
  cr->scale(scale, scale);
  struct Font {
    double size;
    int weight;
    const std::string& text;
  };
  const std::string digits = "0123456789";
  // The sizes and weights repeat those of paintCaption, paintTitle and paintFallback and have to
  // follow them, or the preparation misses the fonts in use.
  for (const Font& font : {Font{12, 400, digits}, Font{12, 700, digits}, Font{14, 700, texts.photoBookLabel},
                           Font{36, 700, digits}, Font{14, 400, texts.loadFailed}}) {
    auto layout = textLayout(cr, texts.fontFamily, font.size, font.weight, font.text);
    cr->move_to(0, 0);
    layout->show_in_cairo_context(cr);
  }
}

void BookPagePainter::paintShadow(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& box) const {
  constexpr int e = kShadowExtent;
  const auto& tile = shadowTile();
  // Nine slices: corners of 2e from the tile, the middle strips stretched.
  const double x0 = box.x - e, y0 = box.y + kShadowOffset - e;
  const double x3 = box.x + box.width + e, y3 = box.y + kShadowOffset + box.height + e;
  // A corner takes e outside the box and e inside it, so it ends at x0 + 2e. The tile's band from
  // 2e to 4e is even along its length and can be stretched.
  double xs[4] = {x0, x0 + 2 * e, x3 - 2 * e, x3};
  double ys[4] = {y0, y0 + 2 * e, y3 - 2 * e, y3};
  // A box narrower than 2e has no middle: at width 40 the shadow spans 104, so both corners are
  // squeezed to 52 and the empty middle column is skipped below.
  if (xs[1] > xs[2]) xs[1] = xs[2] = (x0 + x3) / 2;
  if (ys[1] > ys[2]) ys[1] = ys[2] = (y0 + y3) / 2;
  const double ts[4] = {0, 2.0 * e, 4.0 * e, 6.0 * e};
  cr->save();
  setColor(cr, palette_.photoShadow);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const double dw = xs[col + 1] - xs[col];
      const double dh = ys[row + 1] - ys[row];
      if (dw <= 0 || dh <= 0) continue;
      cr->save();
      cr->rectangle(xs[col], ys[row], dw, dh);
      cr->clip();
      auto mask = Cairo::SurfacePattern::create(tile);
      // Cairo applies the last of these calls first: a user point is moved to the slice's origin,
      // scaled to tile pixels and then shifted to the slice's place in the tile.
      Cairo::Matrix m = Cairo::identity_matrix();
      // Pattern space = tile pixels; user → tile.
      m.translate(ts[col], ts[row]);
      m.scale((ts[col + 1] - ts[col]) / dw, (ts[row + 1] - ts[row]) / dh);
      m.translate(-xs[col], -ys[row]);
      mask->set_matrix(m);
      mask->set_extend(Cairo::EXTEND_PAD);
      cr->mask(mask);
      cr->restore();
    }
  }
  cr->restore();
}

void BookPagePainter::paintTitle(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area,
                                 const std::string& title, const BookPageTexts& texts) const {
  auto label = textLayout(cr, texts.fontFamily, 14, 700, texts.photoBookLabel);
  Pango::AttrList attributes;
  auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(0.18 * PANGO_SCALE));
  attributes.insert(spacing);
  label->set_attributes(attributes);
  label->set_width(static_cast<int>(area.width * PANGO_SCALE));
  label->set_alignment(Pango::ALIGN_CENTER);
  label->set_wrap(Pango::WRAP_WORD_CHAR);
  auto heading = textLayout(cr, texts.fontFamily, 36, 700, title);
  heading->set_width(static_cast<int>(area.width * PANGO_SCALE));
  heading->set_alignment(Pango::ALIGN_CENTER);
  heading->set_wrap(Pango::WRAP_WORD_CHAR);
  // Set before measuring, because it adds to the height of a wrapped heading.
  pango_layout_set_line_spacing(heading->gobj(), 1.08f);
  int lw = 0, lh = 0, hw = 0, hh = 0;
  label->get_pixel_size(lw, lh);
  heading->get_pixel_size(hw, hh);
  const double total = lh + 18 + hh;
  // With a label 20 high and a heading of 50 the block is 88, so in an area of 400 it starts 156
  // down. A block taller than the area starts at the area's top and runs over below.
  const double top = area.y + std::max(0.0, (area.height - total) / 2);
  cr->save();
  setColor(cr, palette_.mutedInk);
  cr->move_to(area.x, top);
  label->show_in_cairo_context(cr);
  setColor(cr, palette_.ink);
  cr->move_to(area.x, top + lh + 18);
  heading->show_in_cairo_context(cr);
  cr->restore();
}

void BookPagePainter::paintFallback(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& area,
                                    const BookPageTexts& texts) const {
  auto message = textLayout(cr, texts.fontFamily, 14, 400, texts.loadFailed);
  message->set_width(static_cast<int>(area.width * PANGO_SCALE));
  message->set_alignment(Pango::ALIGN_CENTER);
  message->set_wrap(Pango::WRAP_WORD_CHAR);
  int mw = 0, mh = 0;
  message->get_pixel_size(mw, mh);
  constexpr double icon = 34;
  const double top = area.y + std::max(0.0, (area.height - icon - 12 - mh) / 2);
  const double left = area.x + (area.width - icon) / 2;
  cr->save();
  setColor(cr, palette_.mutedInk);
  // A picture frame with a broken corner: the broken-image sign.
  cr->set_line_width(2.5);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  // One stroke draws three separate lines, because move_to() starts a new one; the gaps between
  // them make the break.
  cr->move_to(left + 20, top + 4);
  cr->line_to(left + 4, top + 4);
  cr->line_to(left + 4, top + 30);
  cr->line_to(left + 16, top + 30);
  cr->move_to(left + 22, top + 30);
  cr->line_to(left + 30, top + 30);
  cr->line_to(left + 30, top + 12);
  cr->move_to(left + 25, top + 4);
  cr->line_to(left + 30, top + 4);
  cr->line_to(left + 30, top + 8);
  cr->stroke();
  cr->move_to(left + 8, top + 25);
  cr->line_to(left + 14, top + 17);
  cr->line_to(left + 18, top + 22);
  cr->line_to(left + 22, top + 18);
  cr->stroke();
  cr->move_to(area.x, top + icon + 12);
  message->show_in_cairo_context(cr);
  cr->restore();
}

void BookPagePainter::paintCaption(const Cairo::RefPtr<Cairo::Context>& cr, const BookRect& row,
                                   const BookPageContent& page, const BookPageTexts& texts) const {
  if (row.width <= 0) return;
  double numberWidth = 0;
  Glib::RefPtr<Pango::Layout> number;
  // Measured before the date, which gets what the number leaves: in a row of 300 with a number 14
  // wide, 300 - 14 - 8 = 278.
  if (page.pageNumber) {
    number = textLayout(cr, texts.fontFamily, 12, 700, std::to_string(*page.pageNumber));
    int w = 0, h = 0;
    number->get_pixel_size(w, h);
    numberWidth = w;
    cr->save();
    setColor(cr, palette_.ink);
    cr->move_to(row.x + row.width - w, row.y + (row.height - h) / 2);
    number->show_in_cairo_context(cr);
    cr->restore();
  }
  // The number is already drawn at this point, so a page without a date still shows it.
  if (page.date.empty()) return;
  auto date = textLayout(cr, texts.fontFamily, 12, 400, page.date);
  date->set_width(static_cast<int>(std::max(0.0, row.width - numberWidth - (number ? 8 : 0)) * PANGO_SCALE));
  date->set_ellipsize(Pango::ELLIPSIZE_END);
  int w = 0, h = 0;
  date->get_pixel_size(w, h);
  cr->save();
  setColor(cr, palette_.mutedInk);
  cr->move_to(row.x, row.y + (row.height - h) / 2);
  date->show_in_cairo_context(cr);
  cr->restore();
}

}  // namespace lumarex::ui
