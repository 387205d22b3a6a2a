/*
 * Connects the home screen's utility views to the app's objects. homeUtilityViews returns a table
 * from sidebar action to builder, and a builder turns the home screen's request into a widget when
 * it runs. The media views go through buildUtilityMediaView, which takes its services from
 * utilityMediaViewServices; their viewer callback starts the openViewerRoute coroutine. The
 * builders and callbacks made here hold `services` and `ui` by reference, so both must outlive the
 * table and the widgets. The locale scope is reached through the mounted navigator, which is why
 * the navigator is tested before a view is built.
 */
#include "ui/screens/utility/utility_view_builders.hpp"

#include <gtkmm/box.h>

#include <chrono>

#include "providers/albums/albums_provider.hpp"
#include "startup/account_services.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/screens/map/map_builders.hpp"
#include "ui/screens/occasions/occasions_builders.hpp"
#include "ui/screens/search/search_builder.hpp"
#include "ui/screens/utility/tag_browse_view_content.hpp"
#include "ui/screens/utility/trash_content.hpp"
#include "ui/screens/utility/utility_view_configs.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/screens/viewer/viewer_route_services.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::ui {

namespace {

// Cuts the system clock down to whole days and reads the year of that day. No time zone is
// applied, so the year changes at midnight UTC.
int currentYear() {
  using namespace std::chrono;
  return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

// Pushes the viewer and suspends until its route ends. `request` is taken by value and lives in
// the coroutine frame, while the three references must stay valid until the viewer has closed.
Task<std::optional<MediaViewerRouteResult>> openViewerRoute(AppServices& services, UiServices& ui, LocaleScope& scope,
                                                            UtilityViewerRequest request) {
  Navigator* navigator = services.navigatorKey.navigator();
  // An empty list stops here because createMediaViewerRoute throws std::invalid_argument for one.
  if (navigator == nullptr || request.items.empty()) co_return std::nullopt;
  std::optional<ViewerRect> source;
  // Without a source rectangle `source` stays empty, which leaves the choice of a start rectangle
  // to the route's transition.
  if (request.sourceRect)
    source = ViewerRect{.left = request.sourceRect->x,
                        .top = request.sourceRect->y,
                        .width = request.sourceRect->width,
                        .height = request.sourceRect->height};
  // The title, index and items are separate fields of `request`, so moving two of them in one call
  // is sound whatever order the arguments are evaluated in.
  RouteResult result = co_await navigator->push(
      createMediaViewerRoute(mediaViewerServices(services, ui, scope), std::move(request.title),
                             static_cast<int>(request.startIndex), std::move(request.items), false, source));
  co_return resultAs<MediaViewerRouteResult>(result);
}

}  // namespace

// Gathers references and callbacks and builds no widget. The year is worked out once here, so a
// view keeps the year in which its services were made.
std::optional<UtilityMediaViewServices> utilityMediaViewServices(AppServices& services, UiServices& ui) {
  Navigator* navigator = services.navigatorKey.navigator();
  if (navigator == nullptr) return std::nullopt;
  // The scope belongs to the navigator's root. The viewer callback below keeps a reference to it,
  // so that root has to outlive the returned services.
  LocaleScope& scope = navigator->root().localeScope();
  return UtilityMediaViewServices{
      .albums = services.library.albumsState,
      .settings = services.desktop.settings,
      .images = {services.media.thumbnailCache, ui.decodedImages},
      .scope = scope,
      .key = services.navigatorKey,
      .openViewer =
          [&services, &ui, &scope](UtilityViewerRequest request) {
            return openViewerRoute(services, ui, scope, std::move(request));
          },
      .actionContext = [&services,
                        &ui](LifeToken host) { return std::optional(mediaActionContext(services, ui, host)); },
      .sync = SyncStatusIndicatorServices{.key = services.navigatorKey,
                                          .sync = services.neighbours.sync,
                                          .signedIn = &services.neighbours.signedIn},
      .currentYear = currentYear(),
  };
}

// Passes on the null case instead of making a placeholder; the builders below test the navigator
// themselves and so give the home screen an empty box.
std::unique_ptr<Gtk::Widget> buildUtilityMediaView(AppServices& services, UiServices& ui,
                                                   UtilityMediaViewConfig config) {
  auto viewServices = utilityMediaViewServices(services, ui);
  if (!viewServices) return nullptr;
  return std::make_unique<UtilityMediaViewContent>(std::move(*viewServices), std::move(config));
}

std::map<SidebarUtilityAction, HomeUtilityBuilder> homeUtilityViews(AppServices& services, UiServices& ui) {
  // The home screen lives inside the navigator, so its views find one.
  auto scopeOf = [&services]() -> LocaleScope& { return services.navigatorKey.navigator()->root().localeScope(); };
  // Wraps a config function such as favoritesViewConfig into a builder. The config is made anew on
  // each run, so it carries the sidebar state and padding of the current request.
  auto media = [&services, &ui, scopeOf](auto makeConfig) -> HomeUtilityBuilder {
    return [&services, &ui, scopeOf, makeConfig](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
      // This test has to come before scopeOf(), which dereferences the navigator unchecked. An
      // empty box stands in for the view.
      if (services.navigatorKey.navigator() == nullptr) return std::make_unique<Gtk::Box>();
      return buildUtilityMediaView(services, ui, makeConfig(scopeOf(), request));
    };
  };
  // One entry serves two levels: with a chosen tag it shows that tag's items, otherwise the list
  // of tags. Choosing a tag goes out through request.chooseTag, so the home screen holds the
  // selection and not this builder.
  HomeUtilityBuilder tags = [&services, &ui, scopeOf](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    if (services.navigatorKey.navigator() == nullptr) return std::make_unique<Gtk::Box>();
    if (request.selectedTag)
      return buildUtilityMediaView(services, ui, tagItemsViewConfig(scopeOf(), request, *request.selectedTag));
    AlbumsProvider& albums = services.library.albumsState;
    // The counts are passed as a function, so the view reads them from the albums state whenever
    // it calls it and not just once at this point.
    return std::make_unique<TagBrowseViewContent>(
        scopeOf(), [&albums] { return albums.getTagCounts(); },
        TagBrowseViewConfig{
            .onSelectTag = request.chooseTag,
            .onClose = request.onBack,
            .onToggleSidebar = request.onToggleSidebar,
            .sidebarOpen = request.sidebarOpen,
            .horizontalPadding = request.horizontalPadding,
        });
  };
  // Trash has its own widget and service set, so it bypasses UtilityMediaViewConfig; from the
  // request it uses only the back action and the padding.
  HomeUtilityBuilder trash = [&services, &ui, scopeOf](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    if (services.navigatorKey.navigator() == nullptr) return std::make_unique<Gtk::Box>();
    return std::make_unique<TrashContent>(
        TrashContentServices{.trash = TrashOperations::of(services.library.albumsState),
                             .images = {services.media.thumbnailCache, ui.decodedImages},
                             .scope = scopeOf(),
                             .key = services.navigatorKey,
                             .clock = services.account.clock},
        request.onBack, request.horizontalPadding);
  };
  // The first three entries differ only in their config function. The last four come ready made
  // from their own screens' builder functions, so the navigator test above doesn't cover them.
  return {
      {SidebarUtilityAction::viewFavorites, media(favoritesViewConfig)},
      {SidebarUtilityAction::allPhotos, media(allPhotosViewConfig)},
      {SidebarUtilityAction::allVideos, media(allVideosViewConfig)},
      {SidebarUtilityAction::tagView, std::move(tags)},
      {SidebarUtilityAction::recycleBin, std::move(trash)},
      {SidebarUtilityAction::occasions, occasionsViewBuilder(services, ui)},
      {SidebarUtilityAction::onThisDay, onThisDayViewBuilder(services, ui)},
      {SidebarUtilityAction::search, searchViewBuilder(services, ui)},
      {SidebarUtilityAction::map, mapViewBuilder(services, ui)},
  };
}

}  // namespace lumarex::ui
