#pragma once

#include <gtkmm/box.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/generation.hpp"
#include "models/album.hpp"
#include "screen_logic/home/album_menu_items.hpp"
#include "screen_logic/home/sidebar_utility_action.hpp"
#include "services/window_chrome/window_chrome_inset_data.hpp"
#include "ui/components/local_image_views.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class SidebarAlbumRow;
class SidebarEntryRow;
class InsetsWatcher;
class IconEntryMenu;

// The label of a share role: "Owner", "Collaborator" or "Viewer".
std::string shareRoleLabel(const AppLocalizations& localizations, AlbumShareRole role);

// The icon of an album menu entry.
const char* albumMenuIconName(AlbumMenuIcon icon);

// The album's menu facts; `hiddenAlbumIds` decides the hide entry's wording.
AlbumMenuFacts albumMenuFacts(const Album& album, const std::vector<std::string>& hiddenAlbumIds);

// Extra top space of the drawer's header: 28 while the app draws its own
// window frame with caption buttons on the left, else 0.
int drawerClearance(const WindowChromeInsetData& insets);

struct AppSidebarServices {
  LocaleScope& scope;
  // The album thumbnails come through the decoded-image cache.
  LocalImageViewServices images;
};

// What the home screen hands in at each rebuild. The sidebar keeps no
// navigation state: every tap goes back through a callback.
struct AppSidebarInputs {
  // In display order (pinned first, hidden ones left out by the caller).
  std::vector<Album> albums;
  // "" for none.
  std::string highlightedAlbumId;
  // No album open and no utility view active.
  bool albumsEntrySelected = false;
  std::optional<SidebarUtilityAction> activeUtility;
  // Decides "Hide album" or "Unhide album" in each album's menu.
  std::vector<std::string> hiddenAlbumIds;
  // Utility entries whose view exists; the others are listed insensitive.
  std::set<SidebarUtilityAction> enabledUtilities;
  // The signed-in e-mail; empty shows no line.
  std::string email;
  // True: the desktop column; false: the drawer panel.
  bool desktopStyle = true;

  std::function<void()> onShowAlbums;
  std::function<void(const std::string& albumId)> onSelectAlbum;
  std::function<void(const Album& album, SidebarAlbumMenuAction action)> onAlbumMenuAction;
  std::function<void(SidebarUtilityAction action)> onUtilityAction;
};

// A desktop album row's own state: it shows its menu button instead of its
// item count while the pointer is over it or keyboard focus is inside it.
struct DesktopAlbumRowState {
  bool hovered = false;
  bool focusWithin = false;
  bool active() const { return hovered || focusWithin; }
  bool operator==(const DesktopAlbumRowState&) const = default;
};

// The home screen's list of places: the albums entry, one row per album and
// the five utility entries, as the desktop column ("desktop-sidebar-surface")
// or the drawer panel. Rows are updated in place, so the list keeps its
// scroll position and each row its hover and focus state across updates.
// Album rows are built as they come near the visible part of the list (a
// page ahead of it); a blank tail below the built rows stands for the
// others, so the scroll range is about the full list's from the start.
class AppSidebar : public Gtk::Box {
 public:
  AppSidebar(AppSidebarServices services, AppSidebarInputs inputs);
  ~AppSidebar() override;

  void update(AppSidebarInputs inputs);
  const AppSidebarInputs& inputs() const { return inputs_; }

  // For tests and the home screen's focus handling.
  Gtk::ListBox& list() { return list_; }
  // The row of an album, or null (also while it is not built yet).
  Gtk::ListBoxRow* albumRow(const std::string& albumId);
  // How many album rows exist now.
  std::size_t builtAlbumRows() const { return albumRows_.size(); }
  // The state of an album's desktop row (default for a drawer row or none).
  DesktopAlbumRowState albumRowState(const std::string& albumId) const;
  // The utility entry's row.
  Gtk::ListBoxRow* utilityRow(SidebarUtilityAction action);
  Gtk::ListBoxRow& albumsEntry();
  Gtk::Label& email() { return email_; }
  // The open album menu (null when none is open).
  Gtk::Widget* openMenu() const;
  void closeMenu();

 private:
  void build();
  void applyInsets(const WindowChromeInsetData& insets);
  void syncRows();
  void syncUtilities();
  // Builds the rows down to a page below the visible part of the list.
  void extendRows();
  void scheduleExtendRows();
  // Answers whether any row was built.
  bool buildAllRows();
  void updateTail();
  double rowPitch() const;
  void openAlbumMenu(SidebarAlbumRow& row, Gtk::Widget& anchor);
  void onRowActivated(Gtk::ListBoxRow* row);
  void onUtilityActivated(Gtk::ListBoxRow* row);

  AppSidebarServices services_;
  AppSidebarInputs inputs_;
  bool builtDesktop_ = true;
  std::unique_ptr<Gtk::Box> header_;
  Gtk::Label title_;
  Gtk::Label email_;
  std::unique_ptr<Gtk::Widget> appIcon_;
  Gtk::ScrolledWindow scroller_;
  // The list and, below it, the blank tail standing for unbuilt rows.
  Gtk::Box listColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ListBox list_;
  Gtk::Box listTail_;
  // The album rows to build (fewer when there are fewer albums).
  std::size_t rowsWanted_ = 0;
  // The pitch of album rows, measured once they are laid out.
  double rowPitch_ = 0;
  sigc::connection extendIdle_;
  bool revealFocusAfterLayout_ = false;
  Gtk::ListBox utilityList_;
  std::unique_ptr<SidebarEntryRow> albumsEntry_;
  std::vector<std::unique_ptr<SidebarAlbumRow>> albumRows_;
  std::vector<std::pair<SidebarUtilityAction, std::unique_ptr<SidebarEntryRow>>> utilityRows_;
  std::unique_ptr<IconEntryMenu> menu_;
  std::string menuAlbumId_;
  std::unique_ptr<InsetsWatcher> insets_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
