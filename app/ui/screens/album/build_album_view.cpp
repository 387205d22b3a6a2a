/*
 * Assembles an album's page from the app's objects and hands it to a host as a plain widget.
 * buildAlbumView finds the navigator and creates an AlbumViewPage, whose constructor fills the
 * services of the AlbumView it owns. Two of those services are callbacks into the coroutines here,
 * which push the viewer or the photo book and resume with the result once that route completes.
 * The callbacks hold the services and the locale scope by reference, so these must outlive the
 * page.
 */
#include "ui/screens/album/build_album_view.hpp"

#include <gtkmm/box.h>

#include <chrono>

#include "providers/album_listing_library.hpp"
#include "startup/app_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/screens/album/album_view.hpp"
#include "ui/screens/book/photo_book_route.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/screens/viewer/viewer_route_services.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

int currentYear() {
  using namespace std::chrono;
  // year_month_day converts from whole days only, hence the floor. The clock carries no time zone,
  // so this is the year of the UTC date.
  return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

// Pushes the viewer over the album and answers its result.
Task<std::optional<MediaViewerRouteResult>> openViewerRoute(AppServices& services, UiServices& ui, LocaleScope& scope,
                                                            AlbumViewerRequest request) {
  Navigator* navigator = services.navigatorKey.navigator();
  // Both cases end before anything is pushed: the caller gets nullopt and no route opens.
  if (navigator == nullptr || request.items.empty()) co_return std::nullopt;
  // Stays empty when the request has no rectangle, so the route is still pushed, just without a
  // source.
  std::optional<ViewerRect> source;
  if (request.sourceRect)
    source = ViewerRect{.left = request.sourceRect->x,
                        .top = request.sourceRect->y,
                        .width = request.sourceRect->width,
                        .height = request.sourceRect->height};
  // The request is a by-value parameter and lives in the coroutine, so its title and items can be
  // moved into the route. The coroutine then waits here until the route delivers its result.
  RouteResult result = co_await navigator->push(createMediaViewerRoute(
      mediaViewerServices(services, ui, scope), std::move(request.title), static_cast<int>(request.startIndex),
      std::move(request.items), request.autoStartSlideshow, source));
  co_return resultAs<MediaViewerRouteResult>(result);
}

// Pushes the photo book over the album and answers its result.
Task<std::optional<MediaViewerRouteResult>> openPhotoBookRoute(AppServices& services, UiServices& ui,
                                                               LocaleScope& scope, std::string title,
                                                               std::vector<AlbumMediaItem> items) {
  Navigator* navigator = services.navigatorKey.navigator();
  if (navigator == nullptr || items.empty()) co_return std::nullopt;
  RouteResult result = co_await navigator->push(createPhotoBookRoute(
      *navigator, scope, photoBookServices(services, ui, scope), std::move(title), std::move(items)));
  co_return resultAs<MediaViewerRouteResult>(result);
}

// The page together with what it was built on that only it uses.
class AlbumViewPage : public Gtk::Box {
 public:
  AlbumViewPage(AppServices& services, UiServices& ui, AlbumViewRequest request, Navigator& navigator) {
    set_name("album-view-page");
    LibraryServices& library = services.library;
    LocaleScope& scope = navigator.root().localeScope();
    // The locale and the current year are read once, here, so the dates settings passed to the
    // browser are those of the moment the page was built.
    AlbumViewServices viewServices{
        .content = {.library = library.albumListing,
                    .settings = services.desktop.settings,
                    .albums = &library.albumsState,
                    .browser = {.images = {services.media.thumbnailCache, ui.decodedImages},
                                .localizations = catalogueOf(scope),
                                .dates = {.locale = scope.locale(), .currentYear = currentYear()}},
                    .scope = scope},
        .albums = library.albumsState,
        .key = services.navigatorKey,
        .openViewer =
            [&services, &ui, &scope](AlbumViewerRequest viewer) {
              return openViewerRoute(services, ui, scope, std::move(viewer));
            },
        .openPhotoBook =
            [&services, &ui, &scope](std::string title, std::vector<AlbumMediaItem> items) {
              return openPhotoBookRoute(services, ui, scope, std::move(title), std::move(items));
            },
        .actionContext = [&services,
                          &ui](LifeToken host) { return std::optional(mediaActionContext(services, ui, host)); },
        .signedIn = &services.neighbours.signedIn,
        .sharing = services.neighbours.sharing,
        .sync = services.neighbours.sync,
    };
    view_ = std::make_unique<AlbumView>(std::move(viewServices), std::move(request));
    pack_start(*view_, true, true);
    show_all();
  }

  // The view leaves the box before it is destroyed. The order matters, since remove needs the
  // widget that reset deletes.
  ~AlbumViewPage() override {
    remove(*view_);
    view_.reset();
  }

 private:
  std::unique_ptr<AlbumView> view_;
};

}  // namespace

std::unique_ptr<Gtk::Widget> buildAlbumView(AppServices& services, UiServices& ui, AlbumViewRequest request) {
  Navigator* navigator = services.navigatorKey.navigator();
  // The page's constructor takes the navigator by reference and reads the locale scope from its
  // root, so it cannot run without one.
  if (navigator == nullptr) return nullptr;
  return std::make_unique<AlbumViewPage>(services, ui, std::move(request), *navigator);
}

AlbumViewBuilder albumViewBuilder(AppServices& services, UiServices& ui) {
  // The navigator is looked up on each call, not when the builder is made, so a host may keep a
  // builder from before one is mounted.
  return [&services, &ui](AlbumViewRequest request) { return buildAlbumView(services, ui, std::move(request)); };
}

}  // namespace lumarex::ui
