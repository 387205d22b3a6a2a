#pragma once

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/intelligence/web_mercator.hpp"
#include "services/map/tile_template.hpp"

namespace lumarex::ui {

// The zoom levels the map may show.
inline constexpr int kMapMinZoom = 1;
inline constexpr int kMapMaxZoom = 19;

// One pin: a group of photographs at one place. `id` is the id of the
// group's first item, whose thumbnail the pin shows.
struct MapPin {
  std::string id;
  GeoPoint position;
  // The file of the first item's thumbnail.
  std::string thumbnailPath;
  // Photographs in the group; above one, a badge shows the count.
  int count = 1;
  // The group's town for screen readers; may be empty.
  std::string town;
  bool operator==(const MapPin&) const = default;
};

// The label above the selected pin: a bold title, an optional second line
// and a third line.
struct MapLabel {
  std::string title;
  std::string subtitle;
  std::string detail;
  bool operator==(const MapLabel&) const = default;
};

// Space kept free at the map's edges when it is fitted to points.
struct MapPadding {
  int left = 48;
  int top = 48;
  int right = 48;
  int bottom = 48;
  bool operator==(const MapPadding&) const = default;
};

// The map as the map screen sees it: a tiled web map with pins and a label
// of ours on it. The screen keeps the selection and answers the signals
// with `setPins` and `setLabel`.
class MapView {
 public:
  virtual ~MapView() = default;

  virtual Gtk::Widget& widget() = 0;

  // Where tiles come from; another server's tiles come from its own folder.
  virtual void setTileSource(TileTemplate server) = 0;
  // Shows every point inside the frame left by `padding`, at most at
  // `maxZoom`; a single point is shown at `maxZoom`.
  virtual void fitBounds(const std::vector<GeoPoint>& points, MapPadding padding, int maxZoom) = 0;
  // The pins in drawing order; the pin whose id is `selectedId` is drawn
  // last, larger, with a border.
  virtual void setPins(std::vector<MapPin> pins, std::optional<std::string> selectedId) = 0;
  // The label above the selected pin; none hides it.
  virtual void setLabel(std::optional<MapLabel> label) = 0;
  // The bar under the map: the number of photographs with a location (none
  // when they could not be read: the failure is said instead), then the
  // privacy note with the map's attribution, which shows whatever the
  // server, and after it the tile server's own credit line when it has one.
  virtual void setPlacedCount(std::optional<int> placed) = 0;
  // The catalogue of the language shown: the bar's texts follow a switch.
  virtual void setTexts(const AppLocalizations& texts) = 0;
  virtual void setTileCredit(std::optional<std::string> credit) = 0;

  // The camera's zoom level, ⌊zoom⌋ clamped to 0..20, each time it changes.
  sigc::signal<void(int)>& cameraChanged() { return cameraChanged_; }
  // A pin was clicked (or chosen with Tab or the arrow keys).
  sigc::signal<void(const std::string&)>& pinTapped() { return pinTapped_; }
  // A pin was double-clicked (or Enter pressed on the selected pin).
  sigc::signal<void(const std::string&)>& pinDoubleTapped() { return pinDoubleTapped_; }
  sigc::signal<void()>& labelTapped() { return labelTapped_; }
  // The map was clicked away from any pin (or Escape pressed).
  sigc::signal<void()>& mapTapped() { return mapTapped_; }

 protected:
  sigc::signal<void(int)> cameraChanged_;
  sigc::signal<void(const std::string&)> pinTapped_;
  sigc::signal<void(const std::string&)> pinDoubleTapped_;
  sigc::signal<void()> labelTapped_;
  sigc::signal<void()> mapTapped_;
};

}  // namespace lumarex::ui
