/*
 * Draws photograph pins and a label over an osm-gps-map widget and turns mouse and key input into
 * the MapView signals. A small GObject layer passes the widget's draw and press calls to
 * drawOverlay() and press(), while the fetcher fills the folder that the widget reads as its tile
 * cache. Camera, size and server changes lead to requestTiles(), and a tile that arrives leads to
 * a redraw. The widget holds the camera. Input does not change the selection here: it emits a
 * signal, and the owner answers through setPins() and setLabel().
 */
#include "ui/features/map/osm_gps_map_view.hpp"

#include <gtk/gtk.h>
#include <osm-gps-map.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "themes/theme_css.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Sizes are in canvas pixels at scale 1. The thumbnail sits centred in the pin's box, which leaves
// (64 - 46) / 2 = 9 on each side for the frame and the badge's overhang.
constexpr double kPinSide = 64;
constexpr double kThumbnailSide = 46;
constexpr double kThumbnailRadius = 10;
// Larger than the drawn side, because a selected pin on a screen with scale factor 2 needs 46 ×
// 1.25 × 2 = 115 device pixels.
constexpr int kThumbnailDecodeSide = 128;
constexpr double kSelectedScale = 1.25;
constexpr double kLabelWidth = 240;
constexpr double kLabelMaxHeight = 140;
// Measured from the pin's position up to the card's lower edge. The enlarged frame reaches (23 +
// 3) × 1.25 = 32.5 above that position, so the card clears it.
constexpr double kLabelGap = 36;
// Used both as the widget's drag limit and as the tap limit in release(), so the two agree on
// which movement is a drag.
constexpr double kDragSlop = 4;
// Painted where no tile of the current level is on disk.
const Color kMissingTile(0xFFE4E4E4);
// Never fetched from: the widget derives no file names from it.
constexpr const char* kDeadRepository = "http://127.0.0.1:9/#Z/#X/#Y.png";

#ifdef LUMAREX_TEST_HOOKS
// Builds with test hooks leave on the canvas what its last frame drew, one
// line per mark ("name|x,y,width,height|text", canvas coordinates), for the
// end-to-end probe: pins and the label are painted, not widgets, so nothing
// else tells a test where to click.
constexpr const char* kDrawnMarksData = "lumarex-drawn-marks";

// Rounds to whole pixels: an unselected pin centred at (100, 80) is written as
// "id|68,48,64,64|text".
void addDrawnMark(std::string& marks, const std::string& name, double x, double y, double width, double height,
                  const std::string& text) {
  marks += name + "|" + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + "," +
           std::to_string(std::lround(width)) + "," + std::to_string(std::lround(height)) + "|" + text + "\n";
}
#endif

// Only leaves a path behind; the caller fills it or clips to it. The new sub-path keeps Cairo from
// drawing a line from an earlier point to the first arc, and the straight sides come from Cairo
// joining one arc's end to the next one's start.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

// A count of 1 or less has no badge, 2 to 999 show as they are, and from 1000 on the text stays
// "999+", which bounds the badge's width.
std::optional<std::string> mapPinBadge(int count) {
  if (count <= 1) return std::nullopt;
  return count >= 1000 ? "999+" : std::to_string(count);
}

// The layer osm-gps-map calls: it draws over the tiles and sees a press
// before the widget's own drag and double-click handling.
struct LumarexMapLayer {
  // Has to stay the first member: GObject and the casts below treat a pointer to the instance as a
  // pointer to this struct.
  GObject parent;
  // Not owned. The destructor of the view sets it to null, since the widget may hold the layer a
  // little longer, and the callbacks test it for that reason.
  OsmGpsMapView* owner;
};
struct LumarexMapLayerClass {
  GObjectClass parent;
};

namespace {

// Nothing is prepared ahead: the overlay is painted from the current pins on each draw.
void layerRender(OsmGpsMapLayer*, OsmGpsMap*) {}

void layerDraw(OsmGpsMapLayer* layer, OsmGpsMap*, cairo_t* cr) {
  if (auto* owner = reinterpret_cast<LumarexMapLayer*>(layer)->owner) owner->drawOverlay(cr);
}

gboolean layerBusy(OsmGpsMapLayer*) {
  return FALSE;
}

// TRUE tells the widget that the press is dealt with, which keeps it from zooming in on a double
// click or starting a drag.
gboolean layerButtonPress(OsmGpsMapLayer* layer, OsmGpsMap*, GdkEventButton* event) {
  auto* owner = reinterpret_cast<LumarexMapLayer*>(layer)->owner;
  return owner != nullptr && owner->press(event) ? TRUE : FALSE;
}

void layerInterfaceInit(OsmGpsMapLayerIface* iface) {
  iface->render = layerRender;
  iface->draw = layerDraw;
  iface->busy = layerBusy;
  iface->button_press = layerButtonPress;
}

// A GType name can be registered only once in a process, so the static keeps the result. The
// interface is added inside the same initializer, before any instance can be made.
GType layerType() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(LumarexMapLayerClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(LumarexMapLayer),      0,       nullptr};
    const GType registered = g_type_register_static(G_TYPE_OBJECT, "LumarexMapLayer", &info, GTypeFlags(0));
    const GInterfaceInfo layerInfo{reinterpret_cast<GInterfaceInitFunc>(layerInterfaceInit), nullptr, nullptr};
    g_type_add_interface_static(registered, OSM_TYPE_GPS_MAP_LAYER, &layerInfo);
    return registered;
  }();
  return type;
}

}  // namespace

OsmGpsMapView::OsmGpsMapView(OsmGpsMapViewServices services, TileTemplate server)
    : services_(std::move(services)),
      fetcher_(services_.http, services_.clock, services_.tileRoot, std::move(server)),
      box_(Gtk::ORIENTATION_VERTICAL),
      bar_(Gtk::ORIENTATION_VERTICAL, 2),
      texts_(&services_.texts) {
  // The widget takes its cache folder at construction, so the fetcher, which names the folder
  // after the server, has to exist by now.
  const std::string folder = fetcher_.folder().string();
  // Built without a map source the widget draws flat placeholder tiles and
  // never reads its cache; a source without an address of its own keeps
  // ours and makes it read "{z}/{x}/{y}.png" from the cache folder.
  map_ = OSM_GPS_MAP(g_object_new(OSM_TYPE_GPS_MAP, "auto-download", FALSE, "tile-cache", folder.c_str(),
                                  "image-format", "png", "repo-uri", kDeadRepository, "min-zoom", kMapMinZoom,
                                  "max-zoom", kMapMaxZoom, "drag-limit", static_cast<int>(kDragSlop), nullptr));
  g_object_set(map_, "map-source", static_cast<int>(OSM_GPS_MAP_SOURCE_LAST), nullptr);
  GtkWidget* mapWidget = GTK_WIDGET(map_);
  gtk_widget_set_name(mapWidget, "map-canvas");
  gtk_widget_set_can_focus(mapWidget, TRUE);
  gtk_widget_set_hexpand(mapWidget, TRUE);
  gtk_widget_set_vexpand(mapWidget, TRUE);
  gtk_container_add(GTK_CONTAINER(box_.gobj()), mapWidget);
  // The gtkmm view of the same widget as map_, for the calls that want a Gtk::Widget. It is no
  // second widget, and both pointers are cleared together in the destructor.
  canvas_ = Glib::wrap(mapWidget);

  // The bar under the map. Its texts are set as plain text, never markup.
  bar_.set_name("map-caption");
  box_.get_style_context()->add_class(css_class::page);
  bar_.get_style_context()->add_class(css_class::page);
  // Inside the bar's own background.
  bar_.set_border_width(8);
  for (Gtk::Label* label : {&summary_, &note_, &credit_}) {
    label->set_xalign(0);
    label->set_margin_start(8);
    label->set_margin_end(8);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Asked for at a readable width, so that the bar's height for its
    // narrowest width stays a few lines.
    label->set_width_chars(40);
    label->set_max_width_chars(60);
    bar_.pack_start(*label, false, false);
  }
  summary_.set_name("map-summary");
  note_.set_name("map-note");
  credit_.set_name("map-credit");
  note_.get_style_context()->add_class(css_class::muted);
  credit_.get_style_context()->add_class(css_class::muted);
  showBarTexts();
  // Keeps a show_all() on a parent from revealing these labels while they are empty.
  // showBarTexts() and setTileCredit() show them when there is text.
  summary_.set_no_show_all(true);
  credit_.set_no_show_all(true);
  box_.pack_start(bar_, false, false);

  auto* layer = static_cast<LumarexMapLayer*>(g_object_new(layerType(), nullptr));
  layer->owner = this;
  // The reference from g_object_new stays with the view and is given back in the destructor.
  layer_ = G_OBJECT(layer);
  osm_gps_map_layer_add(map_, OSM_GPS_MAP_LAYER(layer));

  handlers_.push_back(
      g_signal_connect_swapped(map_, "changed", G_CALLBACK(+[](OsmGpsMapView* self) { self->cameraMoved(); }), this));
  // The layer interface reports presses only, so releases are taken from the widget's own signal.
  handlers_.push_back(g_signal_connect(map_, "button-release-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, OsmGpsMapView* self) {
                                         return self->release(event) ? TRUE : FALSE;
                                       }),
                                       this));
  handlers_.push_back(g_signal_connect(map_, "key-press-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, OsmGpsMapView* self) {
                                         return self->keyPress(event) ? TRUE : FALSE;
                                       }),
                                       this));
  // Badges are laid out with the canvas's font settings.
  handlers_.push_back(g_signal_connect_swapped(map_, "style-updated",
                                               G_CALLBACK(+[](OsmGpsMapView* self) { self->badges_.clear(); }), this));
  handlers_.push_back(g_signal_connect(map_, "size-allocate",
                                       G_CALLBACK(+[](GtkWidget*, GdkRectangle*, OsmGpsMapView* self) {
                                         // GTK has stored the new size by the time this handler
                                         // runs, so a fit asked for before the first layout can be
                                         // worked out here. The tiles are requested afterwards,
                                         // for the camera the fit has set.
                                         if (self->pendingFit_) self->applyFit();
                                         self->requestTiles();
                                       }),
                                       this));

  fetcher_.setOnTileReady([this](const TileKey&) { osm_gps_map_map_redraw_idle(map_); });

  selection_ = std::make_unique<AnimationController>(*canvas_, std::chrono::milliseconds(160), curves::easeOut);
  // Maps the animation's value onto the pin's scale: 0 gives 1.0, 0.5 gives 1.125 and 1 gives
  // 1.25. hitAt() uses the same scale, so the clickable area grows with the picture.
  selection_->signal_value().connect([this](double value) {
    selectedScale_ = 1.0 + (kSelectedScale - 1.0) * value;
    gtk_widget_queue_draw(GTK_WIDGET(map_));
  });
  updateAccessibleName();
}

// First cuts each way back into this object, the fetcher's callback, the signal handlers and the
// layer's owner, and only then takes the widget apart, as destroying it may still emit signals or
// draw.
OsmGpsMapView::~OsmGpsMapView() {
  fetcher_.setOnTileReady({});
  for (const gulong id : handlers_) g_signal_handler_disconnect(map_, id);
  reinterpret_cast<LumarexMapLayer*>(layer_)->owner = nullptr;
  g_object_unref(layer_);
  // What draws on the canvas goes before it.
  selection_.reset();
  thumbnails_.clear();
  // The widget queues its redraw on an idle source with itself as the data,
  // and a redraw it does at once (on each configure event) forgets that
  // source, which its dispose then leaves queued to run on freed memory.
  // So the widget is held through its destruction, every idle source
  // still pointing at it is removed, and only then is it let go.
  g_object_ref(map_);
  gtk_widget_destroy(GTK_WIDGET(map_));
  // Each call removes one source and returns false when none is left, hence the loop.
  while (g_idle_remove_by_data(map_)) {
  }
  g_object_unref(map_);
  map_ = nullptr;
  canvas_ = nullptr;
}

// The server is set first because folder() then names the new server's folder. The widget is
// pointed at it before the tiles are asked for and the canvas is redrawn.
void OsmGpsMapView::setTileSource(TileTemplate server) {
  fetcher_.setServer(std::move(server));
  g_object_set(map_, "tile-cache", fetcher_.folder().c_str(), nullptr);
  requestTiles();
  osm_gps_map_map_redraw_idle(map_);
}

// Read from the widget each time rather than kept here, so zooming done by the widget's own
// controls is included.
int OsmGpsMapView::zoom() const {
  int zoom = 0;
  g_object_get(map_, "zoom", &zoom, nullptr);
  return zoom;
}

// The widget gives degrees as float. At a longitude near 139 neighbouring values lie about
// 0.000015 degrees apart, so the result is not exactly what a fit computed.
GeoPoint OsmGpsMapView::centre() const {
  float latitude = 0;
  float longitude = 0;
  g_object_get(map_, "latitude", &latitude, "longitude", &longitude, nullptr);
  return {latitude, longitude};
}

// The world pixel under the canvas's top left corner at the current zoom, without a drag still in
// progress.
WorldPixel OsmGpsMapView::origin() const {
  int mapX = 0;
  int mapY = 0;
  g_object_get(map_, "map-x", &mapX, "map-y", &mapY, nullptr);
  return {static_cast<double>(mapX), static_cast<double>(mapY)};
}

// The widget's "changed" signal also comes for plain panning. The signal to the owner goes out
// only when the level differs from the last one, while the tiles are asked for each time.
void OsmGpsMapView::cameraMoved() {
  const int level = std::clamp(zoom(), kWebMercatorMinZoom, kWebMercatorMaxZoom);
  if (level_ != level) {
    level_ = level;
    cameraChanged_.emit(level);
  }
  requestTiles();
}

// Hands the fetcher the set of tiles now under the canvas. Before its first layout GTK reports a
// size of 1 by 1, for which no tiles are worth asking.
void OsmGpsMapView::requestTiles() {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(map_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(map_));
  // A fit about to move the camera asks for its own tiles.
  if (width <= 1 || height <= 1 || pendingFit_) return;
  int mapX = 0;
  int mapY = 0;
  g_object_get(map_, "map-x", &mapX, "map-y", &mapY, nullptr);
  fetcher_.want(visibleTiles({static_cast<double>(mapX), static_cast<double>(mapY)}, zoom(), width, height));
}

// Without points the camera stays where it is. Otherwise the request is stored and tried at once;
// if the canvas has no size yet it waits for size-allocate, and a later call replaces it.
void OsmGpsMapView::fitBounds(const std::vector<GeoPoint>& points, MapPadding padding, int maxZoom) {
  if (points.empty()) return;
  pendingFit_ = PendingFit{points, padding, std::clamp(maxZoom, kMapMinZoom, kMapMaxZoom)};
  applyFit();
}

// Tries the zoom levels from the closest outwards and takes the first at which the points' span
// fits the frame. Each step halves the span: in a frame of 704, a span of 3000 at level 12 becomes
// 1500, 750 and then 375, so level 9 is chosen.
void OsmGpsMapView::applyFit() {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(map_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(map_));
  if (!pendingFit_ || width <= 1 || height <= 1) return;
  const PendingFit fit = std::move(*pendingFit_);
  // Cleared before the camera moves, because moving it leads through cameraMoved() to
  // requestTiles(), which asks for nothing while a fit is pending.
  pendingFit_.reset();
  // Padding wider than the canvas would make the frame negative, so at least one pixel is kept.
  const double frameWidth = std::max(1, width - fit.padding.left - fit.padding.right);
  const double frameHeight = std::max(1, height - fit.padding.top - fit.padding.bottom);
  int chosen = kMapMinZoom;
  WorldPixel low;
  WorldPixel high;
  for (int zoom = fit.maxZoom; zoom >= kMapMinZoom; --zoom) {
    // A single point has a span of 0, which fits at once, so it is shown at maxZoom.
    low = high = toWorldPixel(fit.points.front(), zoom);
    for (const GeoPoint& point : fit.points) {
      const WorldPixel pixel = toWorldPixel(point, zoom);
      low = {std::min(low.x, pixel.x), std::min(low.y, pixel.y)};
      high = {std::max(high.x, pixel.x), std::max(high.y, pixel.y)};
    }
    // Set before the test, so when no level fits the loop ends with kMapMinZoom and the corners
    // worked out for it.
    chosen = zoom;
    if (high.x - low.x <= frameWidth && high.y - low.y <= frameHeight) break;
  }
  // The points' middle goes to the middle of the padded frame.
  const double frameMiddleX = fit.padding.left + frameWidth / 2;
  const double frameMiddleY = fit.padding.top + frameHeight / 2;
  // Shifts the centre to make up for uneven padding. With a width of 800, 48 on the left and 148
  // on the right, the frame's middle is 48 + 302 = 350; the centre moves 400 - 350 = 50 to the
  // right, and the points appear 50 left of the canvas's middle.
  const WorldPixel centre{(low.x + high.x) / 2 + (width / 2.0 - frameMiddleX),
                          (low.y + high.y) / 2 + (height / 2.0 - frameMiddleY)};
  const GeoPoint geo = fromWorldPixel(centre, chosen);
  osm_gps_map_set_center_and_zoom(map_, static_cast<float>(geo.latitude), static_cast<float>(geo.longitude), chosen);
}

void OsmGpsMapView::setPins(std::vector<MapPin> pins, std::optional<std::string> selectedId) {
  // Compared before the old id is overwritten. The growing animation starts only for a newly
  // selected pin, so refreshing the pins under the same selection leaves its scale alone.
  const bool moved = selectedId && selectedId != selectedId_;
  pins_ = std::move(pins);
  selectedId_ = std::move(selectedId);
  if (selectedId_ &&
      std::none_of(pins_.begin(), pins_.end(), [this](const MapPin& pin) { return pin.id == *selectedId_; })) {
    // An id that matches no pin is dropped, so later code can take a set selectedId_ to name an
    // existing pin.
    selectedId_.reset();
  }
  // Thumbnails are made when a pin is first drawn; those of pins that went
  // are dropped.
  if (!thumbnails_.empty()) {
    // The views point into the strings of pins_, which stays unchanged while the set is in use.
    std::unordered_set<std::string_view> ids;
    ids.reserve(pins_.size());
    for (const MapPin& pin : pins_) ids.insert(pin.id);
    std::erase_if(thumbnails_, [&ids](const auto& entry) { return !ids.contains(entry.first); });
  }
  if (moved) {
    selection_->setValue(0);
    selection_->forward();
  } else if (!selectedId_) {
    selection_->setValue(0);
  }
  updateAccessibleName();
  gtk_widget_queue_draw(GTK_WIDGET(map_));
}

// The label is drawn only together with a selected pin, so it may be set before or after the
// matching setPins().
void OsmGpsMapView::setLabel(std::optional<MapLabel> label) {
  label_ = std::move(label);
  gtk_widget_queue_draw(GTK_WIDGET(map_));
}

void OsmGpsMapView::setPlacedCount(std::optional<int> placed) {
  placed_ = placed;
  showBarTexts();
}

// Keeps the address, so the catalogue has to live as long as it is in use. Passing the same object
// again does nothing, even if its contents changed.
void OsmGpsMapView::setTexts(const AppLocalizations& texts) {
  if (texts_ == &texts) return;
  texts_ = &texts;
  showBarTexts();
}

void OsmGpsMapView::showBarTexts() {
  note_.set_text(texts_->mapPrivacyNote() + " " + texts_->mapAttribution());
  if (!placed_) return;
  // placed_ has three states: unset until setPlacedCount() is first called, which leaves the
  // summary hidden; set without a number, which shows the failure text; and set with a number,
  // where 0 counts as a real result.
  summary_.set_text(*placed_ ? texts_->mapPlacesSummary(**placed_) : texts_->storageOperationFailedMessage());
  summary_.show();
}

void OsmGpsMapView::setTileCredit(std::optional<std::string> credit) {
  credit_.set_text(credit.value_or(""));
  // An empty credit is treated like none, so no blank line is left in the bar.
  credit_.set_visible(credit.has_value() && !credit->empty());
}

void OsmGpsMapView::setAccessibleTitle(std::string title, std::function<std::string(int)> pinCountText,
                                       std::function<std::string(const MapPin&)> describePin) {
  accessibleTitle_ = std::move(title);
  pinCountText_ = std::move(pinCountText);
  describePin_ = std::move(describePin);
  updateAccessibleName();
}

// The pins are painted and have no accessible objects of their own, so the canvas speaks for them:
// its name carries the title and the pin count, as in "Map, 12 pins", and its description tells of
// the selected pin. It has to run again after any of these change.
void OsmGpsMapView::updateAccessibleName() {
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(map_));
  if (accessible == nullptr) return;
  std::string name = accessibleTitle_;
  if (pinCountText_) name += ", " + pinCountText_(static_cast<int>(pins_.size()));
  atk_object_set_name(accessible, name.c_str());
  std::string description;
  if (selectedId_) {
    for (const MapPin& pin : pins_) {
      if (pin.id != *selectedId_) continue;
      description = describePin_ ? describePin_(pin) : pin.town;
    }
  }
  atk_object_set_description(accessible, description.c_str());
}

// Asks the widget for the conversion, so a drag in progress is included. Drawing and hit tests
// both use it, which keeps clicks in line with the picture. A place outside the view gives
// coordinates outside the canvas, not none.
std::optional<std::pair<double, double>> OsmGpsMapView::screenOf(GeoPoint position) const {
  OsmGpsMapPoint* point =
      osm_gps_map_point_new_degrees(static_cast<float>(position.latitude), static_cast<float>(position.longitude));
  int x = 0;
  int y = 0;
  osm_gps_map_convert_geographic_to_screen(map_, point, &x, &y);
  osm_gps_map_point_free(point);
  return std::pair<double, double>{x, y};
}

std::optional<std::pair<int, int>> OsmGpsMapView::pinPoint(const std::string& id) const {
  for (const MapPin& pin : pins_) {
    if (pin.id != id) continue;
    const auto at = screenOf(pin.position);
    if (!at) return std::nullopt;
    return std::pair<int, int>{static_cast<int>(std::lround(at->first)), static_cast<int>(std::lround(at->second))};
  }
  return std::nullopt;
}

// Paints in a fixed order: grey over missing tiles, then the other pins, then the selected pin and
// its label on top. hitAt() searches the other way round and has to be kept in step.
void OsmGpsMapView::drawOverlay(cairo_t* raw) {
  // With false the wrapper takes a reference of its own, so its destructor does not release the
  // one the widget holds.
  const auto cr = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(raw, false));
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(map_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(map_));
  const int level = std::clamp(zoom(), kWebMercatorMinZoom, kWebMercatorMaxZoom);

  // Light grey over every tile of this level that is not on disk, and
  // beyond the world's north and south edges.
  int mapX = 0;
  int mapY = 0;
  g_object_get(map_, "map-x", &mapX, "map-y", &mapY, nullptr);
  // The widget shifts its picture by the drag in progress; so do we.
  const WorldPixel reference = toWorldPixel({0, 0}, level);
  const auto seen = screenOf({0, 0});
  // The difference between where the widget shows the point (0, 0) and where the origin alone
  // would put it is the drag. With reference.x 256, mapX 100 and a shown position of 176, the
  // shift is 176 - 156 = 20 and the view starts at world pixel 80.
  const double shiftX = seen ? seen->first - (reference.x - mapX) : 0;
  const double shiftY = seen ? seen->second - (reference.y - mapY) : 0;
  const double viewLeft = mapX - shiftX;
  const double viewTop = mapY - shiftY;
  // Rounded down, not towards zero: a view starting just west of the world has to begin with
  // column -1, or that strip would stay unpainted.
  const auto firstX = static_cast<std::int64_t>(std::floor(viewLeft / kWebMercatorTileSize));
  const auto lastX = static_cast<std::int64_t>(std::floor((viewLeft + width) / kWebMercatorTileSize));
  const auto firstY = static_cast<std::int64_t>(std::floor(viewTop / kWebMercatorTileSize));
  const auto lastY = static_cast<std::int64_t>(std::floor((viewTop + height) / kWebMercatorTileSize));
  // The world is 2^level tiles wide and as many high, for instance 8 by 8 at level 3.
  const std::int64_t rows = std::int64_t{1} << level;
  cr->save();
  setSourceColor(cr, kMissingTile);
  for (std::int64_t y = firstY; y <= lastY; ++y) {
    for (std::int64_t x = firstX; x <= lastX; ++x) {
      // The widget repeats no world to the east or west: beyond it is grey.
      const bool inWorld = y >= 0 && y < rows && x >= 0 && x < rows;
      if (inWorld && fetcher_.hasTile({level, x, y})) continue;
      cr->rectangle(static_cast<double>(x) * kWebMercatorTileSize - viewLeft,
                    static_cast<double>(y) * kWebMercatorTileSize - viewTop, kWebMercatorTileSize,
                    kWebMercatorTileSize);
    }
  }
  // The rectangles gathered in the loop are filled in one go as a single path.
  cr->fill();
  cr->restore();

  // Looked up once per draw and passed to each pin, with a fixed colour for a theme that does not
  // define the name.
  const PinColors colors{themeColor(*canvas_, "lumarex_primary", Color(0xFF3F51B5)),
                         themeColor(*canvas_, "lumarex_on_primary", Color(0xFFFFFFFF)),
                         themeColor(*canvas_, "lumarex_surface", Color(0xFFFFFFFF))};
  // Only the pins that reach into the canvas are drawn; the margin covers
  // the selected pin's scale and the widget's own rounding.
  const double margin = kPinSide * kSelectedScale;
  const MapPin* selected = nullptr;
#ifdef LUMAREX_TEST_HOOKS
  std::string marks;
  auto markPin = [&](const MapPin& pin, double scale) {
    if (const auto at = screenOf(pin.position)) {
      const double side = kPinSide * scale;
      addDrawnMark(marks, pin.id, at->first - side / 2, at->second - side / 2, side, side,
                   describePin_ ? describePin_(pin) : pin.town);
    }
  };
#endif
  for (const MapPin& pin : pins_) {
    if (selectedId_ && pin.id == *selectedId_) {
      // Set aside to be drawn after the loop, so no other pin covers it.
      selected = &pin;
      continue;
    }
    // Plain arithmetic here spares screenOf(), which allocates a point on each call, for pins that
    // turn out to lie off the canvas.
    const WorldPixel world = toWorldPixel(pin.position, level);
    const double x = world.x - viewLeft;
    const double y = world.y - viewTop;
    if (x < -margin || y < -margin || x > width + margin || y > height + margin) continue;
    drawPin(cr, pin, false, colors);
#ifdef LUMAREX_TEST_HOOKS
    markPin(pin, 1.0);
#endif
  }
  if (selected != nullptr) {
    drawPin(cr, *selected, true, colors);
#ifdef LUMAREX_TEST_HOOKS
    markPin(*selected, selectedScale_);
#endif
    if (label_) {
      if (const auto at = screenOf(selected->position)) {
        [[maybe_unused]] const LabelCard card = drawLabel(cr, at->first, at->second);
#ifdef LUMAREX_TEST_HOOKS
        addDrawnMark(marks, "map-label", card.left, card.top, card.width, card.height, label_->title);
#endif
      }
    }
  }
#ifdef LUMAREX_TEST_HOOKS
  // Replaces the marks of the draw before; GLib frees the old string with the g_free given for it.
  g_object_set_data_full(G_OBJECT(map_), kDrawnMarksData, g_strdup(marks.c_str()), g_free);
#endif
}

// Finds the pin's painter by id and makes it on first use, so pins that are never drawn load no
// thumbnail. setPins() drops the painters of ids that are gone.
LocalFileImagePainter& OsmGpsMapView::painterFor(const MapPin& pin) {
  auto found = thumbnails_.find(pin.id);
  if (found == thumbnails_.end()) {
    auto painter =
        std::make_unique<LocalFileImagePainter>(services_.images, [this] { gtk_widget_queue_draw(GTK_WIDGET(map_)); });
    painter->setThumbnailSide(kThumbnailDecodeSide);
    painter->setPlaceholderColors({themeColor(*canvas_, "lumarex_primary", Color(0xFF3F51B5)),
                                   themeColor(*canvas_, "lumarex_surface", Color(0xFFFFFFFF)), std::nullopt});
    found = thumbnails_.emplace(pin.id, PinPainter{std::move(painter)}).first;
  }
  LocalFileImagePainter& painter = *found->second.painter;
  // The same pin may come back with another thumbnail file. The path is compared because this runs
  // for each visible pin on each draw.
  if (painter.path() != pin.thumbnailPath) painter.setPath(pin.thumbnailPath);
  return painter;
}

// Keeps the laid-out text with its size, so it is measured once and not on each draw. The texts
// come from mapPinBadge(), so the cache holds at most 999 entries, "2" to "999" and "999+".
const OsmGpsMapView::Badge& OsmGpsMapView::badgeFor(const std::string& text) {
  auto found = badges_.find(text);
  if (found != badges_.end()) return found->second;
  Badge badge;
  badge.layout = canvas_->create_pango_layout(text);
  badge.layout->set_font_description(Pango::FontDescription("Sans Bold 8"));
  badge.layout->get_pixel_size(badge.width, badge.height);
  return badges_.emplace(text, std::move(badge)).first->second;
}

void OsmGpsMapView::drawPin(const Cairo::RefPtr<Cairo::Context>& cr, const MapPin& pin, bool selected,
                            const PinColors& colors) {
  const auto at = screenOf(pin.position);
  if (!at) return;
  const double scale = selected ? selectedScale_ : 1.0;
  const Color primary = colors.primary;
  const Color onPrimary = colors.onPrimary;
  const Color surface = colors.surface;
  cr->save();
  // Read from the bottom up: the box's centre is moved to the origin, scaled there, and then moved
  // to the pin's position. The pin thus grows about its position, and all that follows is drawn in
  // a 64 by 64 box.
  cr->translate(at->first, at->second);
  cr->scale(scale, scale);
  cr->translate(-kPinSide / 2, -kPinSide / 2);

  // The frame round the thumbnail, with a soft shadow below it.
  const double inset = (kPinSide - kThumbnailSide) / 2;
  const double frame = 3;
  roundedRectangle(cr, inset - frame, inset - frame + 2, kThumbnailSide + 2 * frame, kThumbnailSide + 2 * frame,
                   kThumbnailRadius + frame);
  cr->set_source_rgba(0, 0, 0, 0.22);
  cr->fill();
  // The frame is 46 + 2 × 3 = 52 wide with a corner radius of 10 + 3, which keeps the border
  // evenly 3 wide round the corners too.
  roundedRectangle(cr, inset - frame, inset - frame, kThumbnailSide + 2 * frame, kThumbnailSide + 2 * frame,
                   kThumbnailRadius + frame);
  setSourceColor(cr, selected ? primary : surface);
  cr->fill();

  // The clip holds only up to the matching restore(); the badge reaches past the thumbnail's
  // corner and would be cut off by it.
  cr->save();
  roundedRectangle(cr, inset, inset, kThumbnailSide, kThumbnailSide, kThumbnailRadius);
  cr->clip();
  // What shows while the thumbnail is missing.
  setSourceColor(cr, surface);
  cr->paint();
  cr->translate(inset, inset);
  painterFor(pin).paint(cr, kThumbnailSide, kThumbnailSide, gtk_widget_get_scale_factor(GTK_WIDGET(map_)));
  cr->restore();

  if (const auto text = mapPinBadge(pin.count)) {
    const Badge& badge = badgeFor(*text);
    const auto& layout = badge.layout;
    const int textWidth = badge.width;
    const int textHeight = badge.height;
    const double badgeHeight = std::max(18, textHeight + 4);
    // Never narrower than high, so a short text gets a circle: 7 by 13 gives 18 by 18, while a
    // text 28 wide gives 38. The right edge stays fixed and the badge grows to the left.
    const double badgeWidth = std::max(badgeHeight, textWidth + 10.0);
    const double right = kPinSide - 2;
    const double top = 2;
    roundedRectangle(cr, right - badgeWidth, top, badgeWidth, badgeHeight, badgeHeight / 2);
    setSourceColor(cr, primary);
    cr->fill();
    setSourceColor(cr, onPrimary);
    cr->move_to(right - badgeWidth + (badgeWidth - textWidth) / 2, top + (badgeHeight - textHeight) / 2);
    layout->show_in_cairo_context(cr);
  }
  cr->restore();
}

// Takes the pin's position on the canvas and centres the card above it. label_ is read without a
// test, so the caller has to make sure that it is set.
OsmGpsMapView::LabelCard OsmGpsMapView::drawLabel(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y) {
  const double padding = 12;
  const Color surface = themeColor(*canvas_, "lumarex_surface", Color(0xFFFFFFFF));
  const Color ink = themeColor(*canvas_, "lumarex_on_surface", Color(0xFF202020));
  struct Line {
    std::string text;
    const char* font;
    double alpha;
  };
  std::vector<Line> lines{{label_->title, "Sans Bold 10.5", 1.0}};
  if (!label_->subtitle.empty()) lines.push_back({label_->subtitle, "Sans 9.5", 0.8});
  if (!label_->detail.empty()) lines.push_back({label_->detail, "Sans 9", 0.7});
  std::vector<Glib::RefPtr<Pango::Layout>> layouts;
  double textHeight = 0;
  double textWidth = 0;
  for (const Line& line : lines) {
    auto layout = canvas_->create_pango_layout(line.text);
    layout->set_font_description(Pango::FontDescription(line.font));
    // Pango measures widths in its own units, hence the scale. The text may take 240 - 2 × 12 =
    // 216 pixels and ends in an ellipsis beyond that.
    layout->set_width(static_cast<int>((kLabelWidth - 2 * padding) * PANGO_SCALE));
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps a line break inside a title from starting a second line.
    layout->set_single_paragraph_mode(true);
    int w = 0;
    int h = 0;
    layout->get_pixel_size(w, h);
    textHeight += h;
    textWidth = std::max<double>(textWidth, w);
    layouts.push_back(layout);
  }
  const double cardWidth = std::min(kLabelWidth, textWidth + 2 * padding);
  // Adds the padding above and below and 2 between lines: lines of 16, 15 and 14 give 45 + 24 + 4
  // = 73. The 2 has to match the step in the drawing loop below.
  const double cardHeight = std::min(kLabelMaxHeight, textHeight + 2 * padding + 2.0 * (lines.size() - 1));
  const double left = x - cardWidth / 2;
  // For a pin at y 300 and a card 73 high the card runs from 191 to 264, with kLabelGap left down
  // to the pin's position.
  const double top = y - kLabelGap - cardHeight;
  cr->save();
  roundedRectangle(cr, left, top + 2, cardWidth, cardHeight, 12);
  cr->set_source_rgba(0, 0, 0, 0.18);
  cr->fill();
  roundedRectangle(cr, left, top, cardWidth, cardHeight, 12);
  setSourceColor(cr, surface);
  cr->fill();
  double lineTop = top + padding;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    setSourceColor(cr, ink.withOpacity(lines[i].alpha));
    cr->move_to(left + padding, lineTop);
    layouts[i]->show_in_cairo_context(cr);
    int w = 0;
    int h = 0;
    layouts[i]->get_pixel_size(w, h);
    lineTop += h + 2;
  }
  cr->restore();
  return {left, top, cardWidth, cardHeight};
}

// Looks for what lies on top first: the selected pin's label, then that pin, then the others from
// the last drawn back to the first. Pins are tested as squares, not by their rounded shape.
OsmGpsMapView::Hit OsmGpsMapView::hitAt(double x, double y) const {
  const MapPin* selected = nullptr;
  for (const MapPin& pin : pins_) {
    if (selectedId_ && pin.id == *selectedId_) selected = &pin;
  }
  if (selected != nullptr) {
    if (const auto at = screenOf(selected->position)) {
      // The label counts with its greatest extent, up to 120 to either side and from 36 to 176
      // above the pin, whatever the size of the card just drawn.
      if (label_ && std::abs(x - at->first) <= kLabelWidth / 2 && y <= at->second - kLabelGap &&
          y >= at->second - kLabelGap - kLabelMaxHeight) {
        return {Hit::Kind::label, selected->id};
      }
      // Follows the animation: half the side is 32 at rest and 40 at full scale.
      const double half = kPinSide / 2 * selectedScale_;
      if (std::abs(x - at->first) <= half && std::abs(y - at->second) <= half) return {Hit::Kind::pin, selected->id};
    }
  }
  // The last drawn is on top.
  for (auto it = pins_.rbegin(); it != pins_.rend(); ++it) {
    if (selected != nullptr && it->id == selected->id) continue;
    const auto at = screenOf(it->position);
    if (at && std::abs(x - at->first) <= kPinSide / 2 && std::abs(y - at->second) <= kPinSide / 2) {
      return {Hit::Kind::pin, it->id};
    }
  }
  return {};
}

// GTK sends a double click as press, release, press, double press, release. The second press arms
// a tap like the first, and the double press then takes it back, so a double click gives one tap
// and one double tap.
bool OsmGpsMapView::press(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  if (event->type == GDK_2BUTTON_PRESS) {
    // The press and release before it were a tap; the release after it is
    // not another one.
    ignoreRelease_ = true;
    pressAt_.reset();
    const Hit hit = hitAt(event->x, event->y);
    if (hit.kind == Hit::Kind::pin) {
      pinDoubleTapped_.emit(hit.id);
      return true;  // no zooming in
    }
    // A double click on the label is swallowed without a signal. On the empty map it goes on to
    // the widget.
    return hit.kind == Hit::Kind::label;
  }
  if (event->type != GDK_BUTTON_PRESS) return false;
  // The keys handled in keyPress() arrive only while the canvas has the focus.
  gtk_widget_grab_focus(GTK_WIDGET(map_));
  ignoreRelease_ = false;
  pressAt_ = std::pair{event->x, event->y};
  // What was under the pointer at the press decides what is tapped, even if the pins change before
  // the release.
  pressed_ = hitAt(event->x, event->y);
  return false;  // the widget may start a drag from here
}

// Returns false on each path, so the widget still sees the release and can end its drag.
bool OsmGpsMapView::release(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  // Taken and cleared at once, so one press counts for at most one tap.
  const auto start = std::exchange(pressAt_, std::nullopt);
  if (ignoreRelease_ || !start) return false;
  // A move by (3, 2) is 3.6 long and still a tap, while (3, 3) is 4.2 and belongs to the widget's
  // drag.
  if (std::hypot(event->x - start->first, event->y - start->second) > kDragSlop) return false;
  const Hit hit = pressed_;
  switch (hit.kind) {
    case Hit::Kind::pin:
      pinTapped_.emit(hit.id);
      break;
    case Hit::Kind::label:
      labelTapped_.emit();
      break;
    case Hit::Kind::none:
      mapTapped_.emit();
      break;
  }
  return false;
}

// With (0, 0) it steps through the pins in list order, forwards or backwards, and does not wrap
// round. With an arrow's direction it looks for a pin on that side of the selected one. None means
// there is no pin that way.
std::optional<std::string> OsmGpsMapView::neighbourPin(int dx, int dy, bool forward) const {
  if (pins_.empty()) return std::nullopt;
  auto current = std::find_if(pins_.begin(), pins_.end(),
                              [this](const MapPin& pin) { return selectedId_ && pin.id == *selectedId_; });
  // With nothing selected any key starts at an end of the list: the first pin, or the last when
  // going backwards.
  if (current == pins_.end()) return (forward ? pins_.front() : pins_.back()).id;
  if (dx == 0 && dy == 0) {
    if (forward) return std::next(current) == pins_.end() ? std::nullopt : std::optional(std::next(current)->id);
    return current == pins_.begin() ? std::nullopt : std::optional(std::prev(current)->id);
  }
  // The nearest pin in the arrow's direction, by distance on screen.
  const auto from = screenOf(current->position);
  if (!from) return std::nullopt;
  std::optional<std::string> best;
  double bestDistance = 0;
  for (const MapPin& pin : pins_) {
    if (pin.id == current->id) continue;
    const auto to = screenOf(pin.position);
    if (!to) continue;
    const double ddx = to->first - from->first;
    const double ddy = to->second - from->second;
    // The part of the offset that lies along the arrow; zero or less means beside or behind, and
    // such a pin is passed over.
    const double along = ddx * dx + ddy * dy;
    if (along <= 0) continue;
    // The sideways offset counts twice, so pins straight ahead win. Going right, a pin at (30, 40)
    // costs 50 + 40 = 90 and one at (80, 0) only 80, so the second is taken although it is farther
    // away.
    const double distance = std::hypot(ddx, ddy) + std::abs(dx != 0 ? ddy : ddx);
    if (!best || distance < bestDistance) {
      best = pin.id;
      bestDistance = distance;
    }
  }
  return best;
}

// True keeps a key from the widget and from GTK's focus handling, false passes it on.
bool OsmGpsMapView::keyPress(GdkEventKey* event) {
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  std::optional<std::string> next;
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      next = neighbourPin(0, 0, !shift);
      break;
    // Shift+Tab commonly arrives as this key of its own, so it goes backwards without looking at
    // the modifier.
    case GDK_KEY_ISO_Left_Tab:
      next = neighbourPin(0, 0, false);
      break;
    case GDK_KEY_Left:
      next = neighbourPin(-1, 0, true);
      // An arrow with no pin on that side is still swallowed, so it neither pans the map nor moves
      // the focus away.
      if (!next) return true;
      break;
    case GDK_KEY_Right:
      next = neighbourPin(1, 0, true);
      if (!next) return true;
      break;
    case GDK_KEY_Up:
      next = neighbourPin(0, -1, true);
      if (!next) return true;
      break;
    case GDK_KEY_Down:
      next = neighbourPin(0, 1, true);
      if (!next) return true;
      break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (!selectedId_) return false;
      pinDoubleTapped_.emit(*selectedId_);
      return true;
    case GDK_KEY_Escape:
      // Without a selection Escape is passed on, so an enclosing widget can act on it.
      if (!selectedId_) return false;
      mapTapped_.emit();
      return true;
    default:
      return false;
  }
  // Tab past the last pin leaves the map.
  if (!next) return false;
  // A key selects in the same way as a click: it only emits the signal, and the selection moves
  // when the owner calls setPins().
  pinTapped_.emit(*next);
  return true;
}

}  // namespace lumarex::ui
