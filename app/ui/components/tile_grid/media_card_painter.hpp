#pragma once

#include <cairomm/context.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "models/gallery_preferences.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "themes/color.hpp"

namespace lumarex::ui {

class LocalFileImagePainter;

// The placeholder colour of an item: one of six, picked by its id, the same
// on every frame.
Color mediaPlaceholderColor(const std::string& itemId);

// The band's size text: "0 B", "512 B", "1.5 KB", "10 KB", "1.0 MB".
std::string formatBandSize(std::int64_t bytes);

// The details line of the information band ("Video · 1.5 KB · Sat, Dec 13"),
// the file name line and whether the band shows at all.
struct MediaBandText {
  std::string fileName;  // empty when not shown
  std::string details;   // empty when there are none
  bool shown() const { return !fileName.empty() || !details.empty(); }
  bool operator==(const MediaBandText&) const = default;
};
// `dayTexts`, when given, keeps each calendar day's text (by year, month and
// day) so that a date is formatted once.
MediaBandText mediaBandText(const AlbumMediaItem& item, const GalleryPreferences& preferences,
                            const AppLocalizations& localizations, const MediaDateContext& dates,
                            std::unordered_map<int, std::string>* dayTexts = nullptr);

// Paints one media card into a tile of a listing canvas: the placeholder in
// the item's colour, the picture covering the tile, the shade, the video
// badge, the information band and, in selection mode, the selection mark.
// Holds the text layouts of the bands, keyed by text and width, so that a
// frame sets no text twice.
class MediaCardPainter {
 public:
  struct Colors {
    Color primary{0xFF3F51B5};
    Color onPrimary{0xFFFFFFFF};
  };

  MediaCardPainter(Gtk::Widget& host, const AppLocalizations& localizations, MediaDateContext dates);

  void setColors(Colors colors) { colors_ = colors; }
  void setPreferences(const GalleryPreferences& preferences);

  // `picture` may be null (nothing to load); `selection` is the selected
  // look's share, 0 to 1, while it animates.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width, double height,
             LocalFileImagePainter* picture, double scale, bool selectionMode, double selection);
  // The two halves of `paint`: the card as it shows outside selection mode,
  // and the selection overlay over it.
  void paintCard(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width, double height,
                 LocalFileImagePainter* picture, double scale);
  void paintSelectionMark(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double selection);

  std::size_t cachedLayouts() const { return layouts_.size(); }

 private:
  // The band's text of an item, worked out once: formatting the date is
  // far dearer than drawing the tile.
  struct Band {
    std::string fileName;
    AlbumMediaType type = AlbumMediaType::image;
    std::int64_t sizeBytes = 0;
    AlbumMediaItem::Moment modifiedAt{};
    MediaBandText text;
  };
  const MediaBandText& bandText(const AlbumMediaItem& item);

  Glib::RefPtr<Pango::Layout> layoutFor(const std::string& text, int width, bool title);
  void paintBand(const Cairo::RefPtr<Cairo::Context>& cr, const AlbumMediaItem& item, double width, double height);
  void paintSelection(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double selection);
  // The selection mark's two looks, drawn once per kind of surface, scale
  // and colours.
  struct MarkLooks {
    Cairo::RefPtr<Cairo::Surface> selected;
    Cairo::RefPtr<Cairo::Surface> unselected;
    double scale = 0;
    Color primary;
    Color onPrimary;
  };
  const MarkLooks& markLooks(const Cairo::RefPtr<Cairo::Context>& cr);

  Gtk::Widget& host_;
  const AppLocalizations& localizations_;
  MediaDateContext dates_;
  GalleryPreferences preferences_;
  Colors colors_;
  std::unordered_map<std::string, Glib::RefPtr<Pango::Layout>> layouts_;
  // By item id; emptied with new preferences.
  std::unordered_map<std::string, Band> bands_;
  std::unordered_map<int, std::string> dayTexts_;
  // By the painted surface's kind (the kept frame, a snapshot).
  std::unordered_map<int, MarkLooks> marks_;
};

}  // namespace lumarex::ui
