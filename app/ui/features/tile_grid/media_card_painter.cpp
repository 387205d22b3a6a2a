/*
 * Paints a media card: placeholder and picture, video badge and text band, then in selection mode
 * the tint, frame and mark on top. paint runs paintCard and paintSelectionMark in that order;
 * either can be called alone, so a card kept as an image can be reused under a changing selection.
 * Band texts, day texts, Pango layouts and the drawn marks are cached in the painter, each under a
 * key or check that tells when it no longer fits.
 */
#include "ui/features/tile_grid/media_card_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "ui/features/tile_grid/card_backdrop.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {
namespace {

constexpr std::array<std::uint32_t, 6> kPalette{0xFF2E6AF2, 0xFF0F8D7C, 0xFFF09A3E, 0xFFE7516E, 0xFF496A81, 0xFF758B3A};
constexpr double kBandPadX = 12;
constexpr double kBandPadY = 10;
constexpr double kBandGap = 4;
// Bounds the layout, band text and day text caches alike; a full one is emptied whole, which costs
// some rework but needs no record of use.
constexpr std::size_t kLayoutCacheLimit = 4096;

void setRgba(const Cairo::RefPtr<Cairo::Context>& cr, double r, double g, double b, double a) {
  cr->set_source_rgba(r, g, b, a);
}

void paintVideoBadge(const Cairo::RefPtr<Cairo::Context>& cr, double width) {
  constexpr double side = 22;
  // The circle's box sits 6 from the top and right edges: on a tile 128 wide the centre is at x
  // 111, y 17.
  const double cx = width - 6 - side / 2;
  const double cy = 6 + side / 2;
  cr->save();
  setRgba(cr, 1, 1, 1, 1);
  cr->set_line_width(1.8);
  // The radius is 9.5 and half the line adds 0.9, so the ring reaches 10.4 and stays inside its
  // half side of 11.
  cr->arc(cx, cy, side / 2 - 1.5, 0, 2 * std::numbers::pi);
  cr->stroke();
  // The corners average (-3 - 3 + 5.5) / 3, about -0.17 from the centre, so the triangle looks
  // centred although it reaches further right than left.
  cr->move_to(cx - 3, cy - 5);
  cr->line_to(cx + 5.5, cy);
  cr->line_to(cx - 3, cy + 5);
  cr->close_path();
  cr->fill();
  cr->restore();
}

}  // namespace

Color mediaPlaceholderColor(const std::string& itemId) {
  // The colour hangs on the id alone, so a renamed file keeps it. std::hash promises equal results
  // within one run of the program, so the colour is not a value to store.
  const std::size_t hash = std::hash<std::string>{}(itemId);
  return Color(kPalette[hash % kPalette.size()]);
}

std::string formatBandSize(std::int64_t bytes) {
  if (bytes < 1) return "0 B";
  static constexpr std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, which keeps the index in range: anything larger is shown as a big
  // number of TB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[48];
  // One decimal below 10, whole units rounded down from there: 1536 bytes give 1.5 KB, 10752 bytes
  // (10.5 KB) give 10 KB, and 1023 stay 1023 B.
  if (unit > 0 && value < 10) {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", std::floor(value), units[unit]);
  }
  return text;
}

MediaBandText mediaBandText(const AlbumMediaItem& item, const GalleryPreferences& preferences,
                            const AppLocalizations& localizations, const MediaDateContext& dates,
                            std::unordered_map<int, std::string>* dayTexts) {
  if (preferences.albumThumbnailOverlayMode != AlbumThumbnailOverlayMode::custom) return {};
  MediaBandText text;
  if (preferences.albumThumbnailOverlayShowFileName) text.fileName = item.fileName;
  std::string details;
  auto add = [&details](const std::string& part) {
    // The dot goes in front of a part when one is already there, so any mix of type, size and date
    // reads without a stray separator.
    if (!details.empty()) details += " \u00B7 ";
    details += part;
  };
  if (preferences.albumThumbnailOverlayShowType) {
    add(item.type == AlbumMediaType::video ? localizations.mediaVideoLabel() : localizations.mediaImageLabel());
  }
  if (preferences.albumThumbnailOverlayShowSize) add(formatBandSize(item.sizeBytes));
  if (preferences.albumThumbnailOverlayShowDate) {
    const localtime::CivilTime day = localtime::toLocal(item.modifiedAt);
    if (!dayTexts) {
      add(formatMediaDate(dates, day));
    } else {
      // Month times 100 plus day stays below 10000, so it cannot run into the year's digits and
      // each day gets its own key.
      const int key = day.year * 10000 + day.month * 100 + day.day;
      auto found = dayTexts->find(key);
      if (found == dayTexts->end()) {
        if (dayTexts->size() >= kLayoutCacheLimit) dayTexts->clear();
        found = dayTexts->emplace(key, formatMediaDate(dates, day)).first;
      }
      add(found->second);
    }
  }
  text.details = std::move(details);
  return text;
}

MediaCardPainter::MediaCardPainter(Gtk::Widget& host, const AppLocalizations& localizations, MediaDateContext dates)
    : host_(host), localizations_(localizations), dates_(std::move(dates)) {}

void MediaCardPainter::setPreferences(const GalleryPreferences& preferences) {
  preferences_ = preferences;
  // Band texts hold what the old preferences chose. Layouts are keyed by their text and day texts
  // by their day, so both stay right and are kept.
  bands_.clear();
}

// The reference points into bands_, and a later call may clear or overwrite the entry: use it
// before asking for another item's text.
const MediaBandText& MediaCardPainter::bandText(const AlbumMediaItem& item) {
  auto found = bands_.find(item.id);
  if (found != bands_.end()) {
    const Band& band = found->second;
    // The same id with other details (renamed, rewritten) is worked out again.
    if (band.fileName == item.fileName && band.type == item.type && band.sizeBytes == item.sizeBytes &&
        band.modifiedAt == item.modifiedAt)
      return band.text;
  } else if (bands_.size() >= kLayoutCacheLimit) {
    // Only an unknown id makes the map grow, so the limit is checked on this branch; a changed
    // item overwrites its own entry.
    bands_.clear();
  }
  Band band{item.fileName, item.type, item.sizeBytes, item.modifiedAt,
            mediaBandText(item, preferences_, localizations_, dates_, &dayTexts_)};
  return (bands_[item.id] = std::move(band)).text;
}

Glib::RefPtr<Pango::Layout> MediaCardPainter::layoutFor(const std::string& text, int width, bool title) {
  // The width is all digits and the text comes last, so even a name with bars in it cannot produce
  // another request's key.
  std::string key = std::to_string(width);
  key += title ? "|t|" : "|d|";
  key += text;
  if (auto found = layouts_.find(key); found != layouts_.end()) return found->second;
  if (layouts_.size() >= kLayoutCacheLimit) layouts_.clear();
  auto layout = host_.create_pango_layout("");
  // Names come from files and from other accounts: plain text, never markup.
  layout->set_text(text);
  Pango::FontDescription font = host_.get_style_context()->get_font();
  // A font description without a size reports 0; 10 points then stand in.
  const int size = font.get_size() > 0 ? font.get_size() : 10 * PANGO_SCALE;
  // Sizes are in Pango units of 1/1024 point: at 10 points (10240) the title gets 9420, about 9.2
  // points, and the details 8704, or 8.5.
  font.set_size(title ? size * 92 / 100 : size * 85 / 100);
  if (title) font.set_weight(Pango::WEIGHT_SEMIBOLD);
  layout->set_font_description(font);
  // Kept positive because Pango takes a width of -1 as no limit, which would also turn the
  // ellipsis off.
  layout->set_width(std::max(1, width) * PANGO_SCALE);
  layout->set_ellipsize(Pango::ELLIPSIZE_END);
  // A line break inside a file name must not start a second line, as the band's height counts one
  // line for each text.
  layout->set_single_paragraph_mode(true);
  layouts_.emplace(std::move(key), layout);
  return layout;
}

void MediaCardPainter::paintBand(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width,
                                 double height) {
  const MediaBandText& text = bandText(item);
  if (!text.shown()) return;
  const int textWidth = static_cast<int>(std::max(1.0, width - 2 * kBandPadX));
  Glib::RefPtr<Pango::Layout> name;
  if (!text.fileName.empty()) name = layoutFor(text.fileName, textWidth, true);
  Glib::RefPtr<Pango::Layout> details;
  if (!text.details.empty()) details = layoutFor(text.details, textWidth, false);
  auto lineHeight = [](const Glib::RefPtr<Pango::Layout>& layout) {
    int w = 0;
    int h = 0;
    layout->get_pixel_size(w, h);
    return h * 1.15;
  };
  double inner = 0;
  if (name) inner += lineHeight(name);
  if (name && details) inner += kBandGap;
  if (details) inner += lineHeight(details);
  // A name and details 20 pixels high each give 23 + 4 + 23 = 50, and 70 with the padding. On a
  // tile lower than that the band covers the whole tile.
  const double bandHeight = std::min(height, inner + 2 * kBandPadY);
  const double top = height - bandHeight;
  cr->save();
  setRgba(cr, 0, 0, 0, 0.44);
  cr->rectangle(0, top, width, bandHeight);
  cr->fill();
  setRgba(cr, 1, 1, 1, 0.08);
  cr->rectangle(0, top, width, 1);
  cr->fill();
  double y = top + kBandPadY;
  if (name) {
    setRgba(cr, 1, 1, 1, 1);
    cr->move_to(kBandPadX, y);
    name->show_in_cairo_context(cr);
    y += lineHeight(name) + kBandGap;
  }
  if (details) {
    setRgba(cr, 1, 1, 1, 0.82);
    cr->move_to(kBandPadX, y);
    details->show_in_cairo_context(cr);
  }
  cr->restore();
}

namespace {

constexpr double kMarkSide = 22;
constexpr double kMarkInset = 6;
// The mark's box: the circle and the outer half of its border.
constexpr double kMarkPad = 1;
// This makes 24, a whole number, so the int conversion for the mark's surface loses nothing. The
// border's outer half is 1.5 / 2 = 0.75 and fits in the pad.
constexpr double kMarkBox = kMarkSide + 2 * kMarkPad;

// The circle in the top-left corner at `selection` (0 unselected, 1
// selected), drawn about (cx, cy).
void paintMark(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy, double selection, const Color& primary,
               const Color& onPrimary) {
  cr->arc(cx, cy, kMarkSide / 2, 0, 2 * std::numbers::pi);
  // The path is kept through both fills, so one circle carries the dark ground, the primary colour
  // and the border. As the selection grows the first fades out while the second fades in.
  setRgba(cr, 0, 0, 0, 0.42 * (1 - selection));
  cr->fill_preserve();
  setSourceColor(cr, primary.withOpacity(selection));
  cr->fill_preserve();
  setRgba(cr, 1, 1, 1, 0.70 + 0.20 * selection);
  cr->set_line_width(1.5);
  cr->stroke();
  if (selection > 0) {
    setSourceColor(cr, onPrimary.withOpacity(selection));
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->move_to(cx - 5, cy + 0.5);
    cr->line_to(cx - 1.5, cy + 4);
    cr->line_to(cx + 5.5, cy - 4);
    cr->stroke();
  }
}

}  // namespace

const MediaCardPainter::MarkLooks& MediaCardPainter::markLooks(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Like the surface being painted, so that a frame only copies them (on X
  // a server-side copy instead of rasterising two circles and a tick).
  const Cairo::RefPtr<Cairo::Surface> target = cr->get_target();
  const auto type = cairo_surface_get_type(target->cobj());
  double sx = 1;
  double sy = 1;
  cairo_surface_get_device_scale(target->cobj(), &sx, &sy);
  // One pair for each surface type, as the grid may paint into its kept frame or into an image in
  // client memory, and a mark copies best from a surface like its target.
  MarkLooks& looks = marks_[int(type)];
  // The selected look is made last, so finding it means both are there. A new device scale or
  // theme colour has them drawn again.
  if (looks.selected && looks.scale == sx && looks.primary == colors_.primary && looks.onPrimary == colors_.onPrimary)
    return looks;
  looks = {};
  looks.scale = sx;
  looks.primary = colors_.primary;
  looks.onPrimary = colors_.onPrimary;
  for (const double selection : {0.0, 1.0}) {
    // A similar surface takes over the target's device scale: at scale 2 these 24 units are 48
    // pixels.
    auto surface = Cairo::Surface::create(target, Cairo::CONTENT_COLOR_ALPHA, int(kMarkBox), int(kMarkBox));
    auto mark = Cairo::Context::create(surface);
    paintMark(mark, kMarkBox / 2, kMarkBox / 2, selection, colors_.primary, colors_.onPrimary);
    (selection > 0 ? looks.selected : looks.unselected) = surface;
  }
  return looks;
}

void MediaCardPainter::paintSelection(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                                      double selection) {
  const Color primary = colors_.primary;
  cr->save();
  if (selection > 0) {
    setSourceColor(cr, primary.withOpacity(0.28 * selection));
    cr->rectangle(0, 0, width, height);
    cr->fill();
    setSourceColor(cr, primary.withOpacity(selection));
    cr->set_line_width(3);
    // Set in by half the line's width of 3, so the whole frame lies inside the tile and its clip
    // loses none of it.
    cr->rectangle(1.5, 1.5, width - 3, height - 3);
    cr->stroke();
  }
  constexpr double centre = kMarkInset + kMarkSide / 2;
  Cairo::Matrix matrix;
  cr->get_matrix(matrix);
  // A mere translation counts as plain; any scaling or rotation would resample the kept marks.
  const bool plain = matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0 && matrix.yx == 0;
  if (!plain) {
    // Flying in, scaled: drawn as it is, sharp at every scale.
    paintMark(cr, centre, centre, selection, primary, colors_.onPrimary);
  } else {
    // The two looks drawn once and blended: a selection animating or a
    // tile repainted only copies them, on whole pixels so they stay sharp.
    const MarkLooks& looks = markLooks(cr);
    // The centre is 6 + 11 = 17 and half the box 12, so the box starts at 5 on both axes.
    double x = centre - kMarkBox / 2;
    double y = x;
    // Rounded where the target's units count, then turned back, since set_source takes the tile's
    // own coordinates. In a tile at x 10.4 the box would start at 15.4; it goes to 15, which is
    // 4.6 inside the tile.
    cr->user_to_device(x, y);
    x = std::round(x);
    y = std::round(y);
    cr->device_to_user(x, y);
    // At 0 and 1 a single copy is made; in between, at 0.25 say, the unselected look goes down at
    // 0.75 and the selected one over it at 0.25.
    if (selection < 1) {
      cr->set_source(looks.unselected, x, y);
      cr->paint_with_alpha(1 - selection);
    }
    if (selection > 0) {
      cr->set_source(looks.selected, x, y);
      cr->paint_with_alpha(selection);
    }
  }
  cr->restore();
}

void MediaCardPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width,
                             double height, LocalFileImagePainter* picture, double scale, bool selectionMode,
                             double selection) {
  paintCard(cr, item, width, height, picture, scale);
  if (selectionMode) paintSelectionMark(cr, width, height, selection);
}

void MediaCardPainter::paintCard(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width,
                                 double height, LocalFileImagePainter* picture, double scale) {
  // The placeholder shows wherever the picture has not arrived.
  const Color base = mediaPlaceholderColor(item.id);
  paintCardBackdrop(cr, base, {.fadeTo = 0.34, .shadeTop = 0.10, .shadeBottom = 0.38}, width, height, picture, scale);

  // Badge and band come after the backdrop so that its shade does not dim them. On a low tile the
  // band, painted last, covers the badge.
  if (item.type == AlbumMediaType::video) paintVideoBadge(cr, width);
  paintBand(cr, item, width, height);
}

void MediaCardPainter::paintSelectionMark(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                                          double selection) {
  // The painting below uses both the value and 1 minus it as opacities, so it has to lie within 0
  // to 1.
  paintSelection(cr, width, height, std::clamp(selection, 0.0, 1.0));
}

}  // namespace lumarex::ui
