/*
 * Draws one album card: artwork with a text band along its foot or, in list mode, a smaller
 * artwork with title and chip beside it. paint chooses between the two, and both use paintArtwork;
 * layoutFor shapes the texts and caches them. Coordinates start at the tile's corner and the
 * highlight fills the whole clip, so the caller must move the origin there and clip to the tile.
 */
#include "ui/features/tile_grid/album_card_painter.hpp"

#include <algorithm>
#include <numbers>

#include "media/thumbnails/cached_image_descriptor.hpp"
#include "ui/features/tile_grid/card_backdrop.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {
namespace {

constexpr std::size_t kLayoutCacheLimit = 2048;

void paintPlayMark(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy) {
  cr->set_source_rgba(1, 1, 1, 1);
  cr->set_line_width(1.8);
  cr->arc(cx, cy, 9.5, 0, 2 * std::numbers::pi);
  cr->stroke();
  // The corners average to about 0.17 left of cx, so the triangle looks centred in the ring.
  cr->move_to(cx - 3, cy - 5);
  cr->line_to(cx + 5.5, cy);
  cr->line_to(cx - 3, cy + 5);
  cr->close_path();
  cr->fill();
}

void paintSharedMark(const Cairo::RefPtr<Cairo::Context>& cr, double right, double top) {
  // A pill with two heads: the group mark.
  const double width = 30;
  // Gives end caps of radius 11, leaving a straight part of 8 between them.
  const double height = 22;
  const double x = right - width;
  cr->set_source_rgba(1, 1, 1, 0.18);
  // Angles grow clockwise as y points down: this arc runs from the bottom over the left to the
  // top. Cairo joins it to the next arc along the top edge, and close_path draws the bottom one.
  cr->arc(x + height / 2, top + height / 2, height / 2, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
  cr->arc(x + width - height / 2, top + height / 2, height / 2, -std::numbers::pi / 2, std::numbers::pi / 2);
  cr->close_path();
  cr->fill();
  cr->set_source_rgba(1, 1, 1, 1);
  for (double dx : {-4.0, 4.0}) {
    const double cx = x + width / 2 + dx;
    cr->arc(cx, top + 8, 2.6, 0, 2 * std::numbers::pi);
    cr->fill();
    // From pi to 2 pi is the upper half circle: the shoulders. The centres lie 8 apart, so the two
    // of radius 4.5 overlap by 1.
    cr->arc(cx, top + 17, 4.5, std::numbers::pi, 2 * std::numbers::pi);
    cr->fill();
  }
}

}  // namespace

AlbumCardPainter::AlbumCardPainter(Gtk::Widget& host, std::string sharedLabel)
    : host_(host), sharedLabel_(std::move(sharedLabel)) {}

Glib::RefPtr<Pango::Layout> AlbumCardPainter::layoutFor(const std::string& text, int width, int pixelSize, bool bold,
                                                        int lines) {
  // Holds each argument that shapes the text, as in "200|12r1|7" for a count of 7. The text stands
  // last, so a "|" inside it cannot make two keys equal.
  std::string key =
      std::to_string(width) + "|" + std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(lines) + "|" + text;
  if (auto found = layouts_.find(key); found != layouts_.end()) return found->second;
  // Empties the cache whole; layouts already handed out live on through their own references.
  if (layouts_.size() >= kLayoutCacheLimit) layouts_.clear();
  auto layout = host_.create_pango_layout("");
  // Titles come from folders and from other accounts: never markup.
  layout->set_text(text);
  Pango::FontDescription font = host_.get_style_context()->get_font();
  font.set_absolute_size(pixelSize * PANGO_SCALE);
  if (bold) font.set_weight(Pango::WEIGHT_BOLD);
  layout->set_font_description(font);
  // At least 1, because Pango takes a width of -1 as no limit.
  layout->set_width(std::max(1, width) * PANGO_SCALE);
  layout->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines > 1) {
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    // A negative height counts lines: -2 cuts each paragraph after its second line, with an
    // ellipsis.
    layout->set_height(-lines);
  } else {
    // Keeps a line break within the text from starting a second line.
    layout->set_single_paragraph_mode(true);
  }
  layouts_.emplace(std::move(key), layout);
  return layout;
}

void AlbumCardPainter::paintArtwork(const Cairo::RefPtr<Cairo::Context>& cr, const Album& album, double width,
                                    double height, LocalFileImagePainter* cover, double scale, bool band) {
  // Forces full opacity: 0x00336699 becomes 0xFF336699.
  const Color accent(album.accentColor | 0xFF000000u);
  paintCardBackdrop(cr, accent, {.fadeTo = 0.38, .shadeTop = 0.12, .shadeBottom = 0.44}, width, height, cover, scale);

  const bool video = album.previewPath && isVideoPath(*album.previewPath);
  // The right edge of the next free place. In a card 200 wide it starts at 184; a shared mark of
  // 30 and a gap of 8 move it to 146, which puts the play mark's centre at 135.
  double right = width - 16;
  if (album.shared) {
    paintSharedMark(cr, right, 16);
    right -= 30 + 8;
  }
  if (video) paintPlayMark(cr, right - 11, 16 + 11);

  if (!band) return;
  const std::string count = std::to_string(album.itemCount);
  auto countLayout = layoutFor(count, 200, 12, false, 1);
  int countWidth = 0;
  int countHeight = 0;
  countLayout->get_pixel_size(countWidth, countHeight);
  const double bandHeight = std::min(height, countHeight + 20.0);
  auto fade = Cairo::LinearGradient::create(0, height - bandHeight, 0, height);
  fade->add_color_stop_rgba(0, 0, 0, 0, 0);
  fade->add_color_stop_rgba(1, 0, 0, 0, 0.55);
  cr->set_source(fade);
  cr->rectangle(0, height - bandHeight, width, bandHeight);
  cr->fill();
  // Takes off both 10 margins, the gap of 12 and the count: 200 wide with a count of 14 leaves
  // 154.
  const int titleWidth = static_cast<int>(std::max(1.0, width - 20 - 12 - countWidth));
  auto title = layoutFor(album.title, titleWidth, 12, false, 1);
  const double y = height - 10 - countHeight;
  cr->set_source_rgba(1, 1, 1, 1);
  cr->move_to(10, y);
  title->show_in_cairo_context(cr);
  int shownWidth = 0;
  int shownHeight = 0;
  // The count follows the title as shown, not the room it had: a title 60 wide puts it at 82.
  title->get_pixel_size(shownWidth, shownHeight);
  cr->set_source_rgba(1, 1, 1, 0.86);
  cr->move_to(10 + shownWidth + 12, y);
  countLayout->show_in_cairo_context(cr);
}

void AlbumCardPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, const Album& album, double width, double height,
                             LocalFileImagePainter* cover, double scale, bool listMode, bool highlighted) {
  if (!listMode) {
    paintArtwork(cr, album, width, height, cover, scale, true);
    // Here the tint lies over the artwork; in list mode it is painted first, beneath the picture
    // and texts.
    if (highlighted) {
      setSourceColor(cr, primary_.withOpacity(0.08));
      cr->paint();
    }
    return;
  }
  if (highlighted) {
    setSourceColor(cr, primary_.withOpacity(0.08));
    cr->paint();
  }
  const double artWidth = std::min(176.0, width);
  const double artHeight = std::min(132.0, height);
  // Keeps the artwork inside its box; the restore gives the texts the full tile again.
  cr->save();
  cr->rectangle(0, 0, artWidth, artHeight);
  cr->clip();
  paintArtwork(cr, album, artWidth, artHeight, cover, scale, false);
  cr->restore();
  const double textX = artWidth + 16;
  const int textWidth = static_cast<int>(std::max(1.0, width - textX - 16));
  auto title = layoutFor(album.title, textWidth, 18, true, 2);
  int titleWidth = 0;
  int titleHeight = 0;
  title->get_pixel_size(titleWidth, titleHeight);
  setSourceColor(cr, themeColor(host_, "lumarex_on_surface", Color(0xFF202020)));
  cr->move_to(textX, 16);
  title->show_in_cairo_context(cr);
  if (album.shared) {
    auto chip = layoutFor(sharedLabel_, 300, 11, true, 1);
    int chipWidth = 0;
    int chipHeight = 0;
    chip->get_pixel_size(chipWidth, chipHeight);
    const double x = textX;
    const double y = 16 + titleHeight + 8;
    setSourceColor(cr, primary_.withOpacity(0.16));
    // Leaves 6 at the sides and 3 above and below the label, which is drawn at that same offset.
    cr->rectangle(x, y, chipWidth + 12, chipHeight + 6);
    cr->fill();
    setSourceColor(cr, primary_);
    cr->move_to(x + 6, y + 3);
    chip->show_in_cairo_context(cr);
  }
}

}  // namespace lumarex::ui
