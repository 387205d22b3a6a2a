#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "screen_logic/home/sidebar_utility_action.hpp"
#include "ui/components/sync_status/sync_status_indicator.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class ProfilePhotoCache;
}

namespace lumarex::ui {

class AccountAvatar;
class IconEntryMenu;
class LeadingIconButton;
class TopBarGlass;

struct AppTopBarServices {
  LocaleScope& scope;
  // What the sync indicator between the title and the add button reads;
  // none leaves its 28-pixel box empty.
  std::optional<SyncStatusIndicatorServices> sync;
  // Where the avatar finds the profile photo; none shows no photo.
  ProfilePhotoCache* profilePhotos = nullptr;
};

// What the home screen hands in. The bar holds no state of its own: every
// control calls back.
struct AppTopBarInputs {
  // Given in the narrow layout; wins over onToggleSidebar.
  std::function<void()> onOpenDrawer;
  // Given in the wide layout.
  std::function<void()> onToggleSidebar;
  bool sidebarOpen = true;
  // None disables the add button (a mutation runs, or the first album load
  // has not ended).
  std::function<void()> onAdd;
  // Opens the account screen; none disables the account button.
  std::function<void()> onAccount;
  std::function<void(SidebarUtilityAction action)> onUtilitySelected;
  // Utilities whose view exists; the menu lists the others insensitive.
  std::set<SidebarUtilityAction> enabledUtilities;
  // The signed-in user's name and avatar address; empty when signed out.
  std::string accountName;
  std::string accountAvatarUrl;
};

// The bar over the album grid: the drawer or sidebar button, the title
// ("Albums"), the sync indicator, add, the utilities menu and the account
// avatar, on a 60-high glass bar. The title takes no pointer input, so a
// press on it reaches the window's drag area below.
class AppTopBar : public Gtk::Box {
 public:
  AppTopBar(AppTopBarServices services, AppTopBarInputs inputs);
  ~AppTopBar() override;

  void update(AppTopBarInputs inputs);
  const AppTopBarInputs& inputs() const { return inputs_; }

  // For tests.
  LeadingIconButton& leadingButton();
  Gtk::Button& addButton();
  Gtk::Button& utilitiesButton();
  Gtk::Button& accountButton();
  Gtk::Label& title();
  Gtk::Widget* openMenu() const;
  void closeMenu();

 protected:
  void on_style_updated() override;

 private:
  void applyInputs();
  void applyGlass();
  void openUtilitiesMenu();

  AppTopBarServices services_;
  AppTopBarInputs inputs_;
  std::unique_ptr<TopBarGlass> glass_;
  std::vector<std::uint32_t> glassColors_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  std::unique_ptr<LeadingIconButton> leading_;
  sigc::connection leadingTooltip_;
  sigc::connection leadingName_;
  enum class LeadingMode { none, drawer, sidebar };
  LeadingMode leadingMode_ = LeadingMode::none;
  Gtk::Label title_;
  Gtk::Box syncSlot_{Gtk::ORIENTATION_HORIZONTAL};
  std::unique_ptr<SyncStatusIndicator> sync_;
  Gtk::Button add_;
  Gtk::Button utilities_;
  Gtk::Button account_;
  std::unique_ptr<AccountAvatar> avatar_;
  std::unique_ptr<IconEntryMenu> menu_;
  bool inStyleUpdate_ = false;
  LifeGuard life_;
};

}  // namespace lumarex::ui
