/*
 * Gives the builder of the home screen's route, or none when the services' decoded image cache is
 * not the DecodedImageCache that the view needs. The builder holds the services by reference, so
 * they must outlive it; the navigator and the first album are looked up at each build.
 */
#include "ui/views/home/home_route.hpp"

#include <gtkmm/box.h>

#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/views/home/home_view.hpp"

namespace lumarex::ui {

std::optional<RouteBuilder> homeRouteBuilder(AppServices& services) {
  auto* decoded = dynamic_cast<DecodedImageCache*>(services.media.decodedImages);
  if (decoded == nullptr) return std::nullopt;
  return [&services, decoded](Route& route) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    // The locale scope below comes from the navigator's root, so without a navigator an empty box
    // takes the view's place.
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    std::optional<std::string> initialAlbumId;
    // The pointer form of any_cast gives null instead of throwing, so missing or different
    // arguments simply mean no initial album.
    if (const auto* arguments = std::any_cast<HomeRouteArguments>(&route.arguments())) {
      initialAlbumId = arguments->initialAlbumId;
    }
    HomeViewServices home{
        .albums = services.library.albumsState,
        .settings = services.desktop.settings,
        .signedIn = services.neighbours.signedIn,
        .appLock = services.neighbours.appLock,
        .sync = services.neighbours.sync,
        .scope = navigator->root().localeScope(),
        .images = {services.media.thumbnailCache, *decoded},
        .albumView = {},
        .key = services.navigatorKey,
        .actionPorts = {},
        .promptLoaders = {},
        .utilityViews = {},
        .showMessage = {},
    };
    return std::make_unique<HomeView>(std::move(home), std::move(initialAlbumId));
  };
}

}  // namespace lumarex::ui
