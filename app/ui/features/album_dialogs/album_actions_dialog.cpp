/*
 * Offers the actions of one album as a column of buttons and returns the one clicked.
 * albumActionRows decides which actions appear from the album's sharing flags, lookOf gives each
 * its icon and text, and showAlbumActionsDialog builds the buttons. A click removes the route with
 * the action as its result, which ends the wait on showDialog; the result is then read back as the
 * same enum type.
 */
#include "ui/features/album_dialogs/album_actions_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "screen_logic/home/album_menu_items.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// The icon points to a string literal, so it stays valid after the RowLook is gone; the label is
// an owned copy.
struct RowLook {
  const char* icon;
  std::string label;
};

// Toggles are named after what a click will do, not after the current state: a pinned album gets
// the unpin text, a hidden one the unhide text and the reveal icon.
RowLook lookOf(const AppLocalizations& t, SidebarAlbumMenuAction action, const Album& album, bool hidden) {
  switch (action) {
    case SidebarAlbumMenuAction::rename:
      return {"document-edit-symbolic", t.renameAlbumAction()};
    // Both kinds of sharing look alike here, though albumActionRows puts only share in the list.
    case SidebarAlbumMenuAction::share:
    case SidebarAlbumMenuAction::shareLink:
      return {"emblem-shared-symbolic", t.shareAlbumAction()};
    case SidebarAlbumMenuAction::togglePin:
      return album.isPinned ? RowLook{"view-pin-symbolic", t.unpinAlbumAction()}
                            : RowLook{"view-pin-symbolic", t.pinAlbumAction()};
    case SidebarAlbumMenuAction::toggleFavorite:
      return album.isFavorite ? RowLook{"starred-symbolic", t.unfavoriteAlbumAction()}
                              : RowLook{"non-starred-symbolic", t.favoriteAlbumAction()};
    case SidebarAlbumMenuAction::details:
      return {"dialog-information-symbolic", t.albumDetailsAction()};
    case SidebarAlbumMenuAction::toggleHidden:
      return hidden ? RowLook{"view-reveal-symbolic", t.unhideAlbumAction()}
                    : RowLook{"view-conceal-symbolic", t.hideAlbumAction()};
    case SidebarAlbumMenuAction::deleteAlbum:
      return {"user-trash-symbolic", t.deleteAlbumAction()};
  }
  // Reached by a value with no case above; it gives an empty icon name and label.
  return {"", ""};
}

}  // namespace

// Order of insertion is order on screen. A shared album with canEditMedia but not canManageShare
// gets five rows: rename, pin, favourite, details and hide. An unshared one without canManageShare
// gets those and delete.
std::vector<SidebarAlbumMenuAction> albumActionRows(const Album& album) {
  using A = SidebarAlbumMenuAction;
  std::vector<A> rows;
  if (!album.shared || album.canEditMedia) rows.push_back(A::rename);
  // Depends on canManageShare alone, so an album that is not shared yet can still get this row.
  if (album.canManageShare) rows.push_back(A::share);
  rows.insert(rows.end(), {A::togglePin, A::toggleFavorite, A::details, A::toggleHidden});
  if (!album.shared || album.canManageShare) rows.push_back(A::deleteAlbum);
  return rows;
}

// The album is taken by value, so the coroutine's frame keeps it for as long as the dialog is
// open.
Task<std::optional<SidebarAlbumMenuAction>> showAlbumActionsDialog(NavigatorKey key, Album album, bool hidden) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  // The builder copies the album, the flag and the navigator pointer; the handlers made inside
  // take further copies of what they need.
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    const DialogCloser close{navigator, &route};
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    column->set_name("album-actions-rows");
    // Rows wide enough that their labels rarely wrap.
    column->set_size_request(280, -1);
    for (const SidebarAlbumMenuAction action : albumActionRows(album)) {
      auto* row = Gtk::manage(new Gtk::Button());
      row->set_name("album-action-" + std::string(sidebarAlbumMenuActionName(action)));
      row->set_relief(Gtk::RELIEF_NONE);
      row->get_style_context()->add_class(album_dialog_class::row);
      if (action == SidebarAlbumMenuAction::deleteAlbum)
        row->get_style_context()->add_class(album_dialog_class::danger);
      auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
      auto* icon = Gtk::manage(new Gtk::Image());
      // The icon is set once, since it does not depend on the language, while the label's text is
      // produced by a callback that reads the catalogue each time it runs.
      icon->set_from_icon_name(lookOf(catalogueOf(scope), action, album, hidden).icon, Gtk::ICON_SIZE_MENU);
      icon->set_pixel_size(20);
      auto* label = Gtk::manage(new Gtk::Label());
      label->set_xalign(0);
      label->set_line_wrap(true);
      label->set_max_width_chars(32);
      // The action, album and flag are captured by value because the loop variable and the
      // builder's locals are gone when the callback runs later. The scope belongs to the
      // navigator's root, so a reference is enough.
      bindLabel(scope, *label,
                [&scope, action, album, hidden] { return lookOf(catalogueOf(scope), action, album, hidden).label; });
      inner->pack_start(*icon, false, false);
      inner->pack_start(*label, true, true);
      row->add(*inner);
      // The result must hold a SidebarAlbumMenuAction, the type asked for at the end of this
      // coroutine.
      row->signal_clicked().connect([close, action] { close(RouteResult(action)); });
      column->pack_start(*row, false, false);
    }
    column->show_all();
    // Closes with an empty result, which reaches the caller as none, the same as dismissing the
    // dialog.
    auto* closeButton = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).closeAction(); }, BaseButtonTone::ghost, [close] { close({}); }));
    closeButton->set_name("album-actions-close");
    // The title is the user's album title, as plain text.
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [title = album.title] { return title; }, *column, std::vector<Gtk::Widget*>{closeButton});
    dialog->set_name("album-actions-dialog");
    return dialog;
  });
  co_return resultAs<SidebarAlbumMenuAction>(result);
}

}  // namespace lumarex::ui
