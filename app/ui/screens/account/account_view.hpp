#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/account/logout_confirmation_dialog.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex {
class AuthProvider;
class ProfilePhotoCache;
class SyncStatusSource;
}  // namespace lumarex

namespace lumarex::ui {

class AccountIdentityPanel;
class AccountMenuTile;
class AccountStoragePanel;

// The dialogs and counts the account screen opens; each is optional, and
// the entry or button of one that is missing is insensitive or absent.
struct AccountViewHooks {
  // The edit profile dialog: true after a save.
  std::function<Task<std::optional<bool>>()> editProfile;
  // The signed-in devices dialog; the screen leaves for the sign-in screen
  // when the session ended while it was open.
  std::function<Task<void>()> openDevices;
  // The media files that exist only on this device, none when they could
  // not be counted; 0 when the hook is missing.
  std::function<Task<std::optional<std::int64_t>>()> localOnlyMediaCount;
  // The sign-out question, given that count; none when dismissed.
  std::function<Task<std::optional<LogoutChoice>>(std::optional<std::int64_t> localOnlyCount)> confirmSignOut;
  // The account deletion panel, placed below the menu while signed in.
  std::function<std::unique_ptr<Gtk::Widget>()> deletionPanel;
  // Pushes the tools page.
  std::function<void()> openTools;
  // The album invitations entry, first in the menu while signed in; none
  // without sharing.
  std::function<AccountMenuTile*()> invitationsTile;
};

struct AccountViewServices {
  NavigatorKey key;
  AuthProvider& auth;
  LocaleScope& scope;
  // Not offered: no sync engine, no storage panel.
  SyncStatusSource& sync;
  ProfilePhotoCache* profilePhotos = nullptr;
  // The named routes the app has; a menu entry whose screen is missing is
  // shown insensitive.
  std::set<std::string> routes;
  AccountViewHooks hooks;
};

// The screen behind "/account": who is signed in on this device (or that it
// runs without an account), the account's cloud storage and the menu of
// what is tied to the account. From a window 900 wide on the landscape
// arrangement ("AccountViewLandscape": a 360-wide column, a divider and the
// menu, each side scrolling on its own), below it the portrait one
// ("AccountViewPortrait": the back button fixed, one scrolling column). It
// holds no state: a change of the session, the language or the arrangement
// rebuilds it in the next idle step.
class AccountView : public Gtk::Box {
 public:
  explicit AccountView(AccountViewServices services);
  ~AccountView() override;

  bool landscape() const { return landscape_; }
  AccountIdentityPanel& identity() { return *identity_; }
  // Null while signed out.
  AccountStoragePanel* storage() { return storage_; }
  // Rebuilds now instead of in the next idle step.
  void rebuildNow();

  // The sign-out entry's flow; completes when it has ended.
  Task<void> signOut();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void scheduleRebuild();
  void rebuild();
  std::optional<int> windowWidth() const;
  std::unique_ptr<Gtk::Widget> buildMenu(bool signedIn);
  std::unique_ptr<Gtk::Widget> buildBackButton();
  void showMessage(std::string text);
  void open(const std::string& route);
  Task<void> editProfile();
  Task<void> openDevices();
  // Replaces every route with the sign-in screen once the session is over.
  void leaveWhenSignedOut();

  AccountViewServices services_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL};
  WindowChromeScreen screen_;
  bool landscape_ = true;
  std::unique_ptr<Gtk::Widget> page_;
  // Parts of the page, which owns them.
  AccountIdentityPanel* identity_ = nullptr;
  AccountStoragePanel* storage_ = nullptr;
  sigc::connection pending_;
  sigc::connection authWatch_;
  sigc::connection localeWatch_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
