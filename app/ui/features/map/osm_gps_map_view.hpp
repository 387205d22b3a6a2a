#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "l10n/app_localizations.hpp"
#include "services/http/http_client.hpp"
#include "services/map/tile_fetcher.hpp"
#include "ui/features/map/map_view.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/widgets/local_file_image.hpp"
#include "ui/widgets/local_image_views.hpp"

typedef struct _OsmGpsMap OsmGpsMap;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _cairo cairo_t;

namespace lumarex::ui {

// The count a pin's badge shows: none for a single photograph, "999+" from
// 1000 up.
std::optional<std::string> mapPinBadge(int count);

// What the map view needs from the composition root.
struct OsmGpsMapViewServices {
  LocalImageViewServices images;
  HttpClient& http;
  const Clock& clock;
  // The folder of all tile servers' caches ($XDG_CACHE_HOME/lumarex/map-tiles).
  std::filesystem::path tileRoot;
  // The catalogue the bar starts in; `setTexts` changes it.
  const AppLocalizations& texts;
};

// The map on osm-gps-map: the widget gives the camera, the gestures and the
// tiles it finds in our cache folder; it never downloads. Our tile fetcher
// fills that folder, and a layer of ours paints light grey over missing
// tiles, then the pins and the label, and does its own hit-testing: a
// press that moves over 4 pixels is a drag; a double click opens a pin.
// The canvas takes the keyboard focus: Tab and the arrow keys move the
// selection between pins, Enter opens the selected pin, Escape clears it.
class OsmGpsMapView final : public MapView {
 public:
  OsmGpsMapView(OsmGpsMapViewServices services, TileTemplate server);
  ~OsmGpsMapView() override;
  OsmGpsMapView(const OsmGpsMapView&) = delete;
  OsmGpsMapView& operator=(const OsmGpsMapView&) = delete;

  Gtk::Widget& widget() override { return box_; }
  void setTileSource(TileTemplate server) override;
  void fitBounds(const std::vector<GeoPoint>& points, MapPadding padding, int maxZoom) override;
  void setPins(std::vector<MapPin> pins, std::optional<std::string> selectedId) override;
  void setLabel(std::optional<MapLabel> label) override;
  void setPlacedCount(std::optional<int> placed) override;
  void setTexts(const AppLocalizations& texts) override;
  void setTileCredit(std::optional<std::string> credit) override;

  // The map's title for screen readers ("Map"); the pin count is added.
  void setAccessibleTitle(std::string title, std::function<std::string(int pins)> pinCountText,
                          std::function<std::string(const MapPin&)> describePin);

  // For tests: the camera, where a pin is drawn, the fetcher.
  int zoom() const;
  GeoPoint centre() const;
  // The world pixel (at the current zoom) at the canvas's top-left corner.
  WorldPixel origin() const;
  std::optional<std::pair<int, int>> pinPoint(const std::string& id) const;
  double selectedScale() const { return selectedScale_; }
  const TileFetcher& fetcher() const { return fetcher_; }
  Gtk::Widget& canvas() { return *canvas_; }

  // Called by the layer.
  void drawOverlay(cairo_t* cr);
  bool press(GdkEventButton* event);

 private:
  struct Hit {
    enum class Kind { none, pin, label } kind = Kind::none;
    std::string id;
  };
  struct PinPainter {
    std::unique_ptr<LocalFileImagePainter> painter;
  };
  // The theme's colours, looked up once a frame.
  struct PinColors {
    Color primary;
    Color onPrimary;
    Color surface;
  };
  // A badge's text laid out once, with its size.
  struct Badge {
    Glib::RefPtr<Pango::Layout> layout;
    int width = 0;
    int height = 0;
  };

  bool release(GdkEventButton* event);
  bool keyPress(GdkEventKey* event);
  void cameraMoved();
  void requestTiles();
  void applyFit();
  Hit hitAt(double x, double y) const;
  std::optional<std::pair<double, double>> screenOf(GeoPoint position) const;
  void drawPin(const Cairo::RefPtr<Cairo::Context>& cr, const MapPin& pin, bool selected, const PinColors& colors);
  LocalFileImagePainter& painterFor(const MapPin& pin);
  const Badge& badgeFor(const std::string& text);
  // Where a label card was drawn, in canvas coordinates.
  struct LabelCard {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
  };
  LabelCard drawLabel(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y);
  void updateAccessibleName();
  void showBarTexts();
  std::optional<std::string> neighbourPin(int dx, int dy, bool forward) const;

  OsmGpsMapViewServices services_;
  TileFetcher fetcher_;
  Gtk::Box box_;
  Gtk::Box bar_;
  Gtk::Label summary_;
  Gtk::Label note_;
  Gtk::Label credit_;
  const AppLocalizations* texts_;
  // None until told; see `setPlacedCount`.
  std::optional<std::optional<int>> placed_;
  OsmGpsMap* map_ = nullptr;
  Gtk::Widget* canvas_ = nullptr;
  GObject* layer_ = nullptr;
  std::vector<MapPin> pins_;
  std::optional<std::string> selectedId_;
  std::optional<MapLabel> label_;
  // Thumbnails of the pins drawn so far (made when a pin is first drawn).
  std::unordered_map<std::string, PinPainter> thumbnails_;
  std::unordered_map<std::string, Badge> badges_;
  std::unique_ptr<AnimationController> selection_;
  double selectedScale_ = 1.0;
  std::optional<int> level_;
  // A fit asked for before the map had its size.
  struct PendingFit {
    std::vector<GeoPoint> points;
    MapPadding padding;
    int maxZoom = 11;
  };
  std::optional<PendingFit> pendingFit_;
  // The press that may become a tap.
  std::optional<std::pair<double, double>> pressAt_;
  Hit pressed_;
  bool ignoreRelease_ = false;
  std::string accessibleTitle_ = "Map";
  std::function<std::string(int)> pinCountText_;
  std::function<std::string(const MapPin&)> describePin_;
  std::vector<gulong> handlers_;
};

}  // namespace lumarex::ui
