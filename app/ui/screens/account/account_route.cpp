/*
 * Connects the account page to the app's services. The route builder makes an AccountView each
 * time it is called and gives it a set of hooks, closures that open dialogs or build extra
 * widgets, so the view needs no knowledge of those services. The closures hold references into the
 * services, which therefore have to outlive the builder and the pages it makes.
 */
#include "ui/screens/account/account_route.hpp"

#include <gtkmm/box.h>

#include "core/async.hpp"
#include "providers/sync/sync_provider.hpp"
#include "startup/account_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "startup/sharing_services.hpp"
#include "startup/sync_services.hpp"
#include "ui/features/account/account_avatar.hpp"
#include "ui/screens/account/account_deletion_panel.hpp"
#include "ui/screens/account/account_view.hpp"
#include "ui/screens/account/device_sessions_dialog.hpp"
#include "ui/screens/account/edit_profile_dialog.hpp"
#include "ui/screens/account/logout_confirmation_dialog.hpp"
#include "ui/screens/sharing/invitations/account_invitations_tile.hpp"
#include "ui/screens/tools/tools_builders.hpp"
#include "ui/screens/tools/tools_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

// The dialogs and the panel the account screen opens, over the app's objects.
AccountViewHooks accountHooks(AppServices& services, UiServices& ui, LocaleScope& scope,
                              const std::shared_ptr<ToolSearchParts>& toolParts) {
  AccountServices& account = services.account;
  AuthProvider& auth = account.auth;
  SyncProvider& sync = services.sync.engine;
  ProfilePhotoCache& photos = services.media.profilePhotoCache;
  // The key is copied into the hooks, and the navigator is looked up through it when needed rather
  // than held as a pointer.
  const NavigatorKey key = services.navigatorKey;
  AccountViewHooks hooks;
  hooks.localOnlyMediaCount = [&sync] { return sync.localOnlyMediaCount(); };
  hooks.confirmSignOut = [key](std::optional<std::int64_t> count) { return showLogoutConfirmationDialog(key, count); };
  hooks.openDevices = [key, &auth, &sync, factory = account.makeOwnApiClient] {
    return DeviceSessionsDialog::show(
        key, DeviceSessionsServices{.auth = auth, .makeOwnApiClient = factory, .countLocalOnlyMedia = [&sync] {
                                      return sync.localOnlyMediaCount();
                                    }});
  };
  hooks.editProfile = [key, &auth, &photos, lock = &services.neighbours.appLock] {
    return showEditProfileDialog(EditProfileServices{
        .key = key,
        .auth = auth,
        .lock = lock,
        .pickPhotoFile = {},
        .avatar = [&photos](const std::optional<std::string>& name, const std::optional<std::string>& address,
                            double radius) -> Gtk::Widget* {
          // The avatar is managed: the container it is added to becomes its owner. A missing name
          // or address is passed on as empty text.
          auto* avatar = Gtk::manage(new AccountAvatar(radius, &photos));
          avatar->setAccount(name.value_or(""), address.value_or(""));
          return avatar;
        },
    });
  };
  // Hands over a unique_ptr, which the view releases into a managed widget; the invitations hook
  // below returns a widget that is managed already. Keep the two conventions apart, or the widget
  // is freed twice or not at all.
  hooks.deletionPanel = [key, &auth, &deletion = account.accountDeletion, &scope]() -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<AccountDeletionPanel>(
        AccountDeletionPanelServices{.key = key, .auth = auth, .deletion = deletion, .use24HourClock = {}}, scope);
  };
  hooks.invitationsTile = [key, &shares = services.sharing.shares, &scope]() -> AccountMenuTile* {
    return Gtk::manage(new AccountInvitationsTile(scope, key, shares));
  };
  // The tools services are gathered once, when the hooks are made, and copied into the closure, so
  // a tap only looks up the navigator and pushes the page. With no navigator the tap does nothing.
  hooks.openTools = [key, tools = toolsServicesOf(services, ui, scope, toolParts)] {
    if (Navigator* navigator = key.navigator()) {
      spawn(navigator->push(ToolsView::route(tools)), "The tools page could not be opened");
    }
  };
  return hooks;
}

}  // namespace

// The search parts are created once, with the builder, and shared by the pages it makes; the hooks
// are made anew for each page.
RouteBuilder accountRouteBuilder(AppServices& services, UiServices& ui, std::set<std::string> routes) {
  return [&services, &ui, routes = std::move(routes),
          toolParts = makeToolSearchParts(services)](Route&) -> std::unique_ptr<Gtk::Widget> {
    // The locale scope comes from the navigator's root, so without a navigator no view can be
    // built and an empty box takes its place.
    Navigator* navigator = services.navigatorKey.navigator();
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    LocaleScope& scope = navigator->root().localeScope();
    return std::make_unique<AccountView>(AccountViewServices{
        .key = services.navigatorKey,
        .auth = services.account.auth,
        .scope = scope,
        .sync = services.neighbours.sync,
        .profilePhotos = &services.media.profilePhotoCache,
        .routes = routes,
        .hooks = accountHooks(services, ui, scope, toolParts),
    });
  };
}

}  // namespace lumarex::ui
