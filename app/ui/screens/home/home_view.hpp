#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/home/home_browser.hpp"
#include "screen_logic/home/home_layout_rules.hpp"
#include "screen_logic/home/home_view_state.hpp"
#include "screen_logic/home/sync_notification_copy.hpp"
#include "ui/features/sidebar/app_sidebar.hpp"
#include "ui/screens/album/album_view_request.hpp"
#include "ui/screens/home/home_album_actions.hpp"
#include "ui/screens/home/home_prompts.hpp"
#include "ui/screens/home/home_utility_request.hpp"
#include "ui/screens/home/home_view_landscape.hpp"
#include "ui/screens/home/home_view_portrait.hpp"
#include "ui/screens/home/top_bar/app_top_bar.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex {
class AlbumsProvider;
class AppLockAccess;
class ProfilePhotoCache;
class SettingsProvider;
class SignedInFacts;
class SyncStatusSource;
}  // namespace lumarex

namespace lumarex::ui {

class AlbumBrowser;

// The objects the home screen works with, handed down by its route entry
// (tests hand down their own).
struct HomeViewServices {
  AlbumsProvider& albums;
  SettingsProvider& settings;
  SignedInFacts& signedIn;
  AppLockAccess* appLock = nullptr;
  // Not offered without a sync engine.
  SyncStatusSource& sync;
  LocaleScope& scope;
  LocalImageViewServices images;
  AlbumViewBuilder albumView;
  NavigatorKey key;
  // The top bar's sync indicator; none leaves its room empty.
  std::optional<SyncStatusIndicatorServices> syncIndicator;
  home::HomeAlbumActionPorts actionPorts;
  home::HomePromptLoaders promptLoaders;
  // The utility views built so far; the others' entries stay insensitive.
  std::map<SidebarUtilityAction, HomeUtilityBuilder> utilityViews;
  // Shows a message in the app's message bar; none: the navigator's.
  std::function<void(std::string text, std::optional<std::string> action, std::function<void()> onAction)> showMessage;
  // Where the top bar's avatar finds the profile photo; none shows none.
  ProfilePhotoCache* profilePhotos = nullptr;
};

// The screen behind "/home": the sidebar of albums, the top bar and one
// content area that shows the album grid, an open album or a utility view.
// Navigation is the fields of its state; every change rebuilds once, in the
// next frame. The content lives under "home-browser" and keeps its state
// when the window crosses the width where the layout changes.
class HomeView : public Gtk::Box {
 public:
  HomeView(HomeViewServices services, std::optional<std::string> initialAlbumId = std::nullopt);
  ~HomeView() override;

  home::HomeViewState& state() { return state_; }
  home::HomeAlbumActions& actions() { return *actions_; }
  // The content view now shown (null before the first sync).
  Gtk::Widget* content() { return content_.get(); }
  const home::HomeBrowserChoice& contentChoice() const { return choice_; }
  bool wideLayout() const { return wide_; }
  HomeViewLandscape& landscape() { return landscape_; }
  HomeViewPortrait& portrait() { return portrait_; }
  AppTopBar& topBar() { return *topBar_; }
  AppSidebar& desktopSidebar() { return *desktopSidebar_; }
  AppSidebar& drawerSidebar() { return *drawerSidebar_; }
  const home::SyncNotificationCopy& syncNotificationCopy() const { return syncCopy_; }
  // Whether the add action is offered now.
  bool addEnabled() const;
  // Whether a utility entry is offered (its view exists).
  bool utilityAvailable(SidebarUtilityAction action) const;

  // The sidebar toggle handed to the top bar and the content views.
  void toggleSidebar();
  // Rebuilds now instead of in the next frame.
  void syncNow();
  void refreshLibrary(std::function<void()> done = {});

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void scheduleSync();
  void sync();
  void buildContent(const home::HomeBrowserChoice& choice, const std::vector<Album>& all,
                    const std::vector<Album>& visible, const std::string& highlight);
  std::unique_ptr<Gtk::Widget> buildUtility(SidebarUtilityAction action);
  const AppLocalizations& l10n() const;
  bool albumKnown(const std::string& id) const;
  bool handleBack();
  void showMessage(std::string text, std::optional<std::string> action = {}, std::function<void()> onAction = {});
  void offerPrompts();
  AppSidebarInputs sidebarInputs(const std::vector<Album>& visible, const std::string& highlight, bool desktop);
  AppTopBarInputs topBarInputs();
  std::set<SidebarUtilityAction> enabledUtilities() const;
  // In the narrow layout a sidebar entry first closes the drawer; `later`
  // runs what follows once it is gone.
  void fromSidebar(std::function<void()> action, bool later);

  HomeViewServices services_;
  home::HomeViewState state_;
  std::unique_ptr<home::HomeAlbumActions> actions_;
  home::SyncNotificationCopy syncCopy_;
  double width_ = 0;
  bool wide_ = true;
  home::DeviceClass device_ = home::DeviceClass::desktop;
  home::HomeBrowserChoice choice_{home::HomeContentKind::albumGrid, ""};
  std::string builtLocale_;

  Gtk::Box browser_;
  std::unique_ptr<Gtk::Widget> content_;
  AlbumBrowser* albumBrowser_ = nullptr;
  std::unique_ptr<AppTopBar> topBar_;
  std::unique_ptr<AppSidebar> desktopSidebar_;
  std::unique_ptr<AppSidebar> drawerSidebar_;
  HomeViewLandscape landscape_;
  HomeViewPortrait portrait_;
  sigc::connection pendingSync_;
  sigc::connection windowKeys_;
  std::vector<sigc::connection> watches_;
  std::optional<BackInterceptor> backInterceptor_;
  bool promptsScheduled_ = false;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
