/*
 * Connects the occasions view, the on-this-day view and the home screen's prompts to the app's
 * providers and repositories. Each view builder returns a function that makes a new widget for
 * each request, and the widgets reach the app only through the callbacks given to them here. Those
 * callbacks hold references, so the app's services and `UiServices` must outlive the builders and
 * every view made from them. An occasion's item ids pass from the list to its detail view through
 * a map shared by the calls of one builder.
 */
#include "ui/screens/occasions/occasions_builders.hpp"

#include <gtkmm/box.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "models/intelligence/on_this_day_settings.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/on_this_day.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/screens/occasions/occasions_content.hpp"
#include "ui/screens/occasions/on_this_day_content.hpp"
#include "ui/screens/utility/utility_view_builders.hpp"
#include "ui/screens/utility/utility_view_configs.hpp"
#include "ui/screens/viewer/viewer_route_services.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

namespace {

// Both views and the prompt count take the time from here, so they agree on which local day it is.
localtime::Moment wallNow() {
  return localtime::fromClock(SystemClock().now());
}

// The locals are references, so capturing them by reference binds to the service objects
// themselves. The callbacks therefore stay valid after this function returns, for as long as the
// services live.
OccasionsLoadingPorts occasionsPorts(AppServices& services) {
  AlbumsProvider& albums = services.library.albumsState;
  IntelligenceServices& intelligence = services.intelligence;
  SettingsProvider& settings = services.desktop.settings;
  LocalImageThumbnailCache& thumbnails = services.media.thumbnailCache;
  OccasionsLoadingPorts ports;
  ports.loadAllMedia = [&albums] { return albums.loadAllMedia(); };
  ports.forgetLibraryListing = [&albums] { return albums.forgetLibraryListing(); };
  // The list is taken by value and moved on, so a large library is not copied a second time on the
  // way.
  ports.readLocations = [&intelligence](std::vector<AlbumMediaItem> items) {
    return intelligence.places.readAll(std::move(items));
  };
  ports.indexLocations = [&intelligence](std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
                                         std::function<void(MediaLocationIndexProgress)> onProgress) {
    return intelligence.locationIndexer.index(std::move(items), std::move(isCancelled), std::move(onProgress));
  };
  ports.readCache = [&intelligence](std::string fingerprint) {
    return intelligence.occasions.read(std::move(fingerprint));
  };
  ports.writeCache = [&intelligence](CachedOccasions cached) {
    return intelligence.occasions.write(std::move(cached));
  };
  ports.clearCache = [&intelligence] { return intelligence.occasions.clear(); };
  // Reading, writing and clearing must use the same mark key. With a different one in any of the
  // three, a cleared mark would still be found or a written one missed.
  ports.readMark = [&intelligence] { return intelligence.scanMarks.read(LibraryScanMarks::kOccasions); };
  ports.writeMark = [&intelligence](LibraryScanMark mark) {
    return intelligence.scanMarks.write(LibraryScanMarks::kOccasions, mark);
  };
  ports.clearMark = [&intelligence] { return intelligence.scanMarks.clear(LibraryScanMarks::kOccasions); };
  ports.homeOverride = [&settings] { return settings.occasionsHomeOverride(); };
  ports.setHomeOverride = [&settings](std::optional<HomeLocation> home) {
    return settings.setOccasionsHomeOverride(std::move(home));
  };
  ports.rememberTrips = [&settings](std::vector<std::string> ids) { return settings.rememberTrips(std::move(ids)); };
  ports.prewarmThumbnails = [&thumbnails](std::vector<LocalImagePrewarmRequest> requests) {
    // Runs to its end on its own: the thumbnails serve whichever view shows
    // the covers next, this screen or another.
    spawn(thumbnails.prewarmThumbnails(std::move(requests)), "Occasions: covers not warmed");
  };
  // Passed as a function, not as a value, so a view left open past midnight gets the new day when
  // it asks again.
  ports.now = wallNow;
  return ports;
}

// A coroutine that keeps only a reference to the provider while the listing loads, so the provider
// must outlive the task. The time is read after the load, so the count is for the day on which the
// load ended.
Task<std::int64_t> countOnThisDay(AlbumsProvider& albums) {
  const auto items = co_await albums.loadAllMedia();
  co_return static_cast<std::int64_t>(selectOnThisDay(items, wallNow(), {}).size());
}

}  // namespace

HomeUtilityBuilder occasionsViewBuilder(AppServices& services, UiServices& ui) {
  // The items of the occasions opened from the list, by occasion id: the
  // home screen remembers only the id and title of the open one.
  auto opened = std::make_shared<std::map<std::string, std::vector<std::string>>>();
  // The shared pointer is held by this function and by each list view's open callback, so the map
  // outlives the list that filled it. Each call of `occasionsViewBuilder()` starts with a map of
  // its own.
  return [&services, &ui, opened](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    // The locale scope hangs off the navigator's root, so without a navigator no view can be
    // built. An empty box stands in, as the caller is handed a widget either way.
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    LocaleScope& scope = navigator->root().localeScope();
    if (request.selectedOccasion) {
      const auto found = opened->find(request.selectedOccasion->occasionId);
      // An id that was never opened through this builder gives an empty list of items rather than
      // an error.
      std::vector<std::string> ids = found == opened->end() ? std::vector<std::string>{} : found->second;
      return buildUtilityMediaView(services, ui,
                                   occasionItemsViewConfig(scope, request, *request.selectedOccasion, std::move(ids)));
    }
    // Without a chosen occasion the list is built anew, with its own ports and its own loading;
    // going back from an occasion does not revive the earlier widget.
    return std::make_unique<OccasionsContent>(
        OccasionsContentServices{.scope = scope,
                                 .key = services.navigatorKey,
                                 .images = {services.media.thumbnailCache, ui.decodedImages},
                                 .ports = occasionsPorts(services)},
        OccasionsContentConfig{
            .onClose = request.onBack,
            .onOpenOccasion =
                [opened, choose = request.chooseOccasion](const MediaOccasion& occasion, const std::string& title) {
                  (*opened)[occasion.id] = occasion.itemIds;
                  // The ids must be stored before `choose` runs, because it may lead straight to a
                  // request that looks them up. Opening the same occasion again overwrites its
                  // entry, so the detail view gets the latest items.
                  if (choose) choose(home::OccasionSelection{occasion.id, title});
                },
            .horizontalPadding = request.horizontalPadding,
        });
  };
}

HomeUtilityBuilder onThisDayViewBuilder(AppServices& services, UiServices& ui) {
  // The settings are read inside the callbacks, when the view asks, so a slideshow size or
  // background changed later takes effect without a new view.
  return [&services, &ui](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    LocaleScope& scope = navigator->root().localeScope();
    AlbumsProvider& albums = services.library.albumsState;
    MediaViewCountRepository& counts = services.intelligence.viewCounts;
    SettingsProvider& settings = services.desktop.settings;
    return std::make_unique<OnThisDayContent>(
        OnThisDayContentServices{
            .scope = scope,
            .loadAllMedia = [&albums] { return albums.loadAllMedia(); },
            .allCounts = [&counts] { return counts.allCounts(); },
            .slideshowSize =
                [&settings] {
                  return static_cast<std::size_t>(onThisDaySlideshowCount(settings.onThisDaySlideshowSize()));
                },
            .background = [&settings] { return settings.mediaViewerBackground(); },
            .now = wallNow,
            .buildViewer = [&services, &ui, &scope](MediaViewerContentOptions options) -> std::unique_ptr<Gtk::Widget> {
              // Made on demand for the options passed in. The callback holds the navigator root's
              // locale scope by reference, so that root has to outlive the view.
              return std::make_unique<MediaViewerContent>(mediaViewerServices(services, ui, scope), std::move(options));
            },
            .viewCounts = &services.neighbours.viewCounts,
        },
        request.onBack);
  };
}

// Nothing is loaded here; each loader does its work when called. The count goes through the whole
// library listing, while the trips come from the occasions cache alone, without a new search for
// occasions.
home::HomePromptLoaders homePromptLoaders(AlbumsProvider& albums, MediaOccasionCache& cache) {
  return home::HomePromptLoaders{
      .onThisDayCount = [&albums] { return countOnThisDay(albums); },
      .cachedTripIds = [&cache] { return cache.cachedTripIds(); },
  };
}

}  // namespace lumarex::ui
