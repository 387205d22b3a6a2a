/*
 * Sets up a map that draws from tiles painted here instead of fetched ones. PNG tiles and their
 * expiry notes are written into a tile cache under a temporary folder; only then is the map view
 * created on that cache and given its pins, selection and label. fixtureRange decides which tiles
 * exist, and both the writer and the readiness check go by it. The demo object owns the folder and
 * deletes it when it ends.
 */
#include "ui_gallery/gallery_map_view.hpp"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "l10n/app_localizations.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "services/http/http_client.hpp"
#include "ui/features/map/osm_gps_map_view.hpp"

namespace lumarex::gallery {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixtureServer = "https://tiles.lumarex.invalid/{z}/{x}/{y}.png";

// cairo can hand over the PNG in pieces, so each call appends to the string behind `closure`.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A pale tile with a grid line at its edge and its z/x/y written in it.
std::string fixtureTile(int zoom, std::int64_t x, std::int64_t y) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
  cairo_t* cr = cairo_create(surface);
  // Neighbouring tiles differ in shade, like a chessboard: x 2, y 1 has an odd sum and gets 0.89,
  // x 2, y 2 gets 0.93.
  const double shade = ((x + y) % 2 == 0) ? 0.93 : 0.89;
  cairo_set_source_rgb(cr, shade - 0.05, shade, shade - 0.08);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.75, 0.78, 0.72);
  // Half-pixel offsets centre the 1-pixel line on a row of pixels, which keeps it sharp.
  cairo_rectangle(cr, 0.5, 0.5, 255, 255);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.55, 0.58, 0.52);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  const std::string label = std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y);
  cairo_move_to(cr, 10, 24);
  cairo_show_text(cr, label.c_str());
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  return png;
}

// The fixture's tiles of one zoom level: all of them up to zoom 3, then
// those over Europe.
TileRange fixtureRange(int zoom) {
  // There are 2 to the power of zoom tiles per side: at zoom 3 the range is 0 to 7 both ways, 64
  // tiles.
  const std::int64_t side = std::int64_t{1} << zoom;
  if (zoom <= 3) return TileRange{0, 0, side - 1, side - 1};
  return tilesCovering(toWorldPixel({60, -12}, zoom), toWorldPixel({34, 30}, zoom), zoom);
}

bool inFixture(const TileKey& tile) {
  // The same limit as the loop in writeFixtureTiles; the two have to change together.
  if (tile.zoom > 6) return false;
  const TileRange range = fixtureRange(tile.zoom);
  return tile.x >= range.minX && tile.x <= range.maxX && tile.y >= range.minY && tile.y <= range.maxY;
}

// Tiles of zoom 0 to 6, kept for a year so that the fetcher asks for none.
void writeFixtureTiles(const fs::path& folder) {
  // The expiry time in seconds comes first, then three line ends. One text serves all tiles.
  const std::string keep =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 365))
                         .count()) +
      "\n\n\n";
  for (int zoom = 0; zoom <= 6; ++zoom) {
    const std::int64_t side = std::int64_t{1} << zoom;
    const TileRange range = fixtureRange(zoom);
    // x is kept to columns that exist at this zoom, 0 to 15 at zoom 4.
    for (std::int64_t x = std::max<std::int64_t>(range.minX, 0); x <= std::min(range.maxX, side - 1); ++x) {
      for (std::int64_t y = range.minY; y <= range.maxY; ++y) {
        const fs::path dir = folder / std::to_string(zoom) / std::to_string(x);
        files::ensurePrivateDirectory(dir);
        files::writeAtomically(dir / (std::to_string(y) + ".png"), fixtureTile(zoom, x, y));
        files::writeAtomically(dir / (std::to_string(y) + ".meta"), keep);
      }
    }
  }
}

class MapDemo final : public GridViewDemo {
 public:
  MapDemo(const std::string& language, fs::path cacheDir)
      : cacheDir_(std::move(cacheDir)),
        thumbnails_({.directory = cacheDir_ / "image_thumbnails"}),
        decoded_(32u << 20),
        http_(ServiceEndpoint("https://api.lumarex.invalid")) {
    auto server = TileTemplate::parse(kFixtureServer, false).value.value();
    const fs::path tiles = cacheDir_ / "map-tiles";
    // The folder carries the server's id, and the view below gets the same `tiles` path and
    // server. The tiles have to be in place before the view exists, and the id is read before
    // `server` is moved.
    writeFixtureTiles(tiles / server.serverId());
    view_ = std::make_unique<ui::OsmGpsMapView>(
        ui::OsmGpsMapViewServices{ui::LocalImageViewServices{thumbnails_, decoded_}, http_, clock_, tiles,
                                  lookupAppLocalizations(language)},
        std::move(server));
    const auto& texts = lookupAppLocalizations(language);
    // All four places lie inside the box of fixtureRange, latitude 34 to 60 and longitude -12 to
    // 30.
    std::vector<ui::MapPin> pins{{"paris", {48.8566, 2.3522}, "", 1, "Paris"},
                                 {"berlin", {52.52, 13.405}, "", 12, "Berlin"},
                                 {"rome", {41.9028, 12.4964}, "", 1200, "Roma"},
                                 {"lisbon", {38.7223, -9.1393}, "", 3, "Lisboa"}};
    view_->setAccessibleTitle(
        texts.mapTitle(), [](int pins) { return std::to_string(pins); },
        [&texts](const ui::MapPin& pin) { return pin.town + ", " + texts.mapPlacePhotoCount(pin.count); });
    // Has to be the id of one of the pins; the label below repeats Berlin's count of 12.
    view_->setPins(pins, std::string("berlin"));
    // The sum of the pins: 1 + 12 + 1200 + 3.
    view_->setPlacedCount(1216);
    view_->setLabel(
        ui::MapLabel{"Berlin", "Holidays", texts.mapPlacePhotoCount(12) + " · " + texts.mapPlaceOpenHint()});
    view_->fitBounds({pins[0].position, pins[1].position, pins[2].position, pins[3].position}, {}, 4);
    view_->widget().show_all();
  }

  ~MapDemo() override {
    // The view goes before the HTTP client, clock and caches it was given, and the folder is
    // deleted last.
    view_.reset();
    http_.close();
    std::error_code ignored;
    fs::remove_all(cacheDir_, ignored);
  }

  Gtk::Widget& widget() override { return view_->widget(); }
  // Every tile on screen found in the cache.
  bool picturesReady() const override {
    const auto tiles = visibleTiles(view_->origin(), view_->zoom(), view_->canvas().get_allocated_width(),
                                    view_->canvas().get_allocated_height());
    // An empty list counts as not ready; all_of alone would be true for it.
    return !tiles.empty() && std::all_of(tiles.begin(), tiles.end(), [this](const TileKey& tile) {
      // A tile outside the fixture was not written to the cache; counting it as done keeps the
      // wait from running to its limit.
      return view_->fetcher().hasTile(tile) || !inFixture(tile);
    });
  }

 private:
  fs::path cacheDir_;
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_;
  SystemClock clock_;
  HttpClient http_;
  std::unique_ptr<ui::OsmGpsMapView> view_;
};

}  // namespace

std::unique_ptr<GridViewDemo> makeMapViewDemo(const std::string& language) {
  gchar* made = g_dir_make_tmp("lumarex-gallery-XXXXXX", nullptr);
  if (!made) return nullptr;
  fs::path cache(made);
  g_free(made);
  return std::make_unique<MapDemo>(language, std::move(cache));
}

}  // namespace lumarex::gallery
