/*
 * Connects the map screen to the app's services. mapViewBuilder() returns a builder that, when
 * run, gathers the data ports, a map factory and the tile settings into a MediaMapContent. When a
 * place is opened, its title and items come back through openPlace to pushPlacePage(), which
 * pushes a route with the media grid for them. The closures hold references to the services, which
 * must therefore outlive the widgets and routes built here.
 */
#include "ui/screens/map/map_builders.hpp"

#include <gtkmm/box.h>

#include <chrono>
#include <memory>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/map/tile_template.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "ui/features/map/osm_gps_map_view.hpp"
#include "ui/screens/map/map_place_view.hpp"
#include "ui/screens/map/media_map_content.hpp"
#include "ui/screens/utility/utility_view_builders.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/ui_services.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

// Wraps the providers and repositories in plain functions, so the map content can work without
// knowing them. The local references name objects inside services, not copies, so capturing them
// by reference stays valid after this function returns.
MediaMapPorts mapPorts(AppServices& services) {
  AlbumsProvider& albums = services.library.albumsState;
  IntelligenceServices& intelligence = services.intelligence;
  MediaMapPorts ports;
  ports.loadAllMedia = [&albums] { return albums.loadAllMedia(); };
  ports.forgetLibraryListing = [&albums] { return albums.forgetLibraryListing(); };
  ports.readLocations = [&intelligence](std::vector<AlbumMediaItem> items) {
    return intelligence.places.readAll(std::move(items));
  };
  ports.indexLocations = [&intelligence](std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
                                         std::function<void(MediaLocationIndexProgress)> onProgress) {
    return intelligence.locationIndexer.index(std::move(items), std::move(isCancelled), std::move(onProgress));
  };
  // Reading, writing and clearing use the same key, so the map's mark stays apart from those
  // stored under other keys.
  ports.readMark = [&intelligence] { return intelligence.scanMarks.read(LibraryScanMarks::kMap); };
  ports.writeMark = [&intelligence](LibraryScanMark mark) {
    return intelligence.scanMarks.write(LibraryScanMarks::kMap, mark);
  };
  ports.clearMark = [&intelligence] { return intelligence.scanMarks.clear(LibraryScanMarks::kMap); };
  ports.albumTitleForItem = [&albums](const AlbumMediaItem& item) { return albums.albumTitleForItem(item); };
  ports.now = [] { return localtime::fromClock(SystemClock().now()); };
  return ports;
}

void pushPlacePage(AppServices& services, UiServices& ui, LocaleScope& scope, std::string title,
                   std::vector<AlbumMediaItem> items) {
  Navigator* navigator = services.navigatorKey.navigator();
  // Without a navigator there is nowhere to push the page, so the request is dropped.
  if (navigator == nullptr) return;
  // Measured once when the place is opened; the page's side padding is chosen from this width and
  // does not follow later resizing.
  const int width = navigator->root().get_allocated_width();
  RouteConfig route;
  route.name = "map-place";
  route.build = [&services, &ui, &scope, width,
                 page = MapPlaceView{std::move(title), std::move(items)}](Route&) -> std::unique_ptr<Gtk::Widget> {
    NavigatorKey key = services.navigatorKey;
    // Closing looks the navigator up again through the key and does nothing if there is none by
    // then, where a stored pointer could dangle.
    auto close = [key] {
      if (Navigator* navigator = key.navigator()) navigator->maybePop();
    };
    auto built = buildUtilityMediaView(services, ui, page.config(scope, close, width));
    // The route still gets a widget, if an empty one, when no view could be built.
    if (!built) return std::make_unique<Gtk::Box>();
    return built;
  };
  (void)navigator->push(std::move(route));
}

}  // namespace

HomeUtilityBuilder mapViewBuilder(AppServices& services, UiServices& ui) {
  return [&services, &ui](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    // The root supplies the locale scope that the map needs, so without a navigator an empty box
    // stands in for it.
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    LocaleScope& scope = navigator->root().localeScope();
    SettingsProvider& settings = services.desktop.settings;
    // Chosen when the view is built and copied into the map factory below, so a changed setting
    // takes effect the next time the view is built.
    const TileTemplate server =
        chooseTileTemplate(settings.mapTileTemplate(), builtInTileTemplate(), loopbackTileServersAllowed());
    MediaServices& media = services.media;
    return std::make_unique<MediaMapContent>(
        MediaMapContentServices{
            .scope = scope,
            .key = services.navigatorKey,
            .ports = mapPorts(services),
            .makeMap = [&media, &ui, &scope, server]() -> std::unique_ptr<MapView> {
              auto view = std::make_unique<OsmGpsMapView>(
                  OsmGpsMapViewServices{.images = {media.thumbnailCache, ui.decodedImages},
                                        .http = media.http,
                                        .clock = media.clock,
                                        .tileRoot = media.mapTileDirectory,
                                        .texts = catalogueOf(scope)},
                  server);
              view->setAccessibleTitle(catalogueOf(scope).mapTitle(), nullptr, [&scope](const MapPin& pin) {
                const std::string count = catalogueOf(scope).mapPlacePhotoCount(pin.count);
                // A pin with a town reads as the town, a comma and the photo count; without one
                // the count stands alone, with no stray comma.
                return pin.town.empty() ? count : pin.town + ", " + count;
              });
              return view;
            },
            .tileCredit = chooseTileCredit(settings.mapTileCredit()),
            .openPlace =
                [&services, &ui, &scope](std::string title, std::vector<AlbumMediaItem> items) {
                  pushPlacePage(services, ui, scope, std::move(title), std::move(items));
                },
        },
        request.onBack);
  };
}

}  // namespace lumarex::ui
