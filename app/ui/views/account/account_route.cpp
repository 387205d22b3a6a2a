/*
 * Makes the builder for the account screen's route, or none when there is no auth provider. The
 * navigator is looked up on each build rather than when the builder is made, since it supplies the
 * locale scope.
 */
#include "ui/views/account/account_route.hpp"

#include <gtkmm/box.h>

#include "startup/account_services.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/views/account/account_view.hpp"

namespace lumarex::ui {

std::optional<RouteBuilder> accountRouteBuilder(AppServices& services, std::set<std::string> routes) {
  if (services.account.auth == nullptr) return std::nullopt;
  // Holds services by reference, so they must outlive the builder; routes is owned by the closure
  // and copied into each view, which lets the builder run repeatedly.
  return [&services, routes = std::move(routes)](Route&) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    AccountViewHooks hooks;
    return std::make_unique<AccountView>(AccountViewServices{
        .key = services.navigatorKey,
        .auth = *services.account.auth,
        .scope = navigator->root().localeScope(),
        .sync = services.neighbours.sync,
        .profilePhotos = &services.media.profilePhotoCache,
        .routes = routes,
        .hooks = std::move(hooks),
    });
  };
}

}  // namespace lumarex::ui
