#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/album.hpp"
#include "ui/features/sidebar/app_sidebar.hpp"
#include "ui/features/sidebar/sidebar_album_thumbnail.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

// The style classes and sheet of the sidebar's rows (installed once).
namespace sidebar_class {
inline constexpr const char* desktop = "lumarex-sidebar-desktop";
inline constexpr const char* drawer = "lumarex-sidebar-drawer";
inline constexpr const char* marked = "lumarex-sidebar-marked";
}  // namespace sidebar_class
void ensureSidebarStyles();

// What an album row shows; rows are updated in place when it changes.
struct SidebarAlbumFacts {
  std::string id;
  std::string title;
  std::int64_t itemCount = 0;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  bool isPinned = false;
  bool isFavorite = false;
  std::string previewPath;
  bool highlighted = false;
  bool operator==(const SidebarAlbumFacts&) const = default;

  static SidebarAlbumFacts of(const Album& album, const std::string& highlightedAlbumId);
};

// The albums entry or a utility entry: an icon and a label, marked or not.
class SidebarEntryRow : public Gtk::ListBoxRow {
 public:
  // `tooltip`: the label also as the row's tooltip (the rows of the list).
  SidebarEntryRow(LocaleScope& scope, bool desktop, std::string name, TextSource label, bool tooltip);

  void setIcon(const std::string& iconName);
  void setMarked(bool marked);
  bool marked() const { return marked_; }

 private:
  bool desktop_;
  bool marked_ = false;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Image icon_;
  Gtk::Label label_;
};

// One album: thumbnail, title, marks and, in the desktop column, a slot that
// shows the item count while the row is at rest and the menu button while
// the pointer is over it or keyboard focus is inside it. The drawer row
// shows its menu button always.
class SidebarAlbumRow : public Gtk::ListBoxRow {
 public:
  SidebarAlbumRow(LocaleScope& scope, LocalImageViewServices images, bool desktop,
                  std::function<void(SidebarAlbumRow&, Gtk::Widget& anchor)> onMenu);
  ~SidebarAlbumRow() override;

  void setFacts(const SidebarAlbumFacts& facts);
  const SidebarAlbumFacts& facts() const { return facts_; }
  const std::string& albumId() const { return facts_.id; }
  DesktopAlbumRowState state() const { return state_; }

  Gtk::Label& title() { return title_; }
  Gtk::Label& count() { return count_; }
  Gtk::Button& menuButton() { return menu_; }
  SidebarAlbumThumbnail& thumbnail() { return thumbnail_; }

 private:
  void setState(DesktopAlbumRowState state);
  void applyState();
  void rebuildMarks();

  LocaleScope& scope_;
  bool desktop_;
  std::function<void(SidebarAlbumRow&, Gtk::Widget& anchor)> onMenu_;
  SidebarAlbumFacts facts_;
  bool factsSet_ = false;
  DesktopAlbumRowState state_;
  bool pointerInBox_ = false;
  bool pointerInButton_ = false;
  Gtk::EventBox hover_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL};
  SidebarAlbumThumbnail thumbnail_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Box marks_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<std::unique_ptr<Gtk::Image>> markImages_;
  Gtk::Overlay slot_;
  Gtk::Label count_;
  Gtk::Button menu_;
  sigc::connection focusChild_;
};

}  // namespace lumarex::ui
