/*
 * Builds the action sheet of one media item as a modal dialog and hands back the choice the user
 * made. The list of rows is worked out first, from the item and from whether its album is
 * read-only; each row then gets its icon and label from a single lookup and closes the dialog with
 * its own action as the result. Nothing is carried out here: the caller awaits the answer and runs
 * the action itself. The dialog works on a copy of the item, so its rows keep showing the state
 * the item had when the sheet was opened.
 */
#include "ui/features/media_actions/media_item_actions_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>

#include "themes/theme_css.hpp"
#include "ui/features/media_actions/media_action_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Room the sheet leaves to the window's padding and the dialog frame.
constexpr int kSheetChrome = 220;
constexpr int kMinSheetHeight = 160;
constexpr int kSheetWidth = 300;

// Gives the second part of a row's widget name, as in "media-action move". The ids differ from the
// enumerators for `exportItem` ("export") and `deleteItem` ("delete"), so don't derive one from
// the other.
const char* idOf(MediaItemMenuAction action) {
  switch (action) {
    case MediaItemMenuAction::toggleFavorite:
      return "toggleFavorite";
    case MediaItemMenuAction::move:
      return "move";
    case MediaItemMenuAction::copy:
      return "copy";
    case MediaItemMenuAction::exportItem:
      return "export";
    case MediaItemMenuAction::manageTags:
      return "manageTags";
    case MediaItemMenuAction::toggleAlbumCover:
      return "toggleAlbumCover";
    case MediaItemMenuAction::setAsWallpaper:
      return "setAsWallpaper";
    case MediaItemMenuAction::showInfo:
      return "showInfo";
    case MediaItemMenuAction::deleteItem:
      return "delete";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler with
  // switch warnings can point out a choice that was added but not handled.
  return "";
}

struct EntryLook {
  std::string icon;
  std::string label;
};

// Two choices are toggles and depend on state: a favorite item gets the filled star with the
// unfavorite text, while the album cover choice keeps its icon and changes only its label.
EntryLook lookOf(const AppLocalizations& t, MediaItemMenuAction action, const AlbumMediaItem& item, bool isAlbumCover) {
  switch (action) {
    case MediaItemMenuAction::toggleFavorite:
      return item.isFavorite ? EntryLook{"starred-symbolic", t.unfavoriteMediaAction()}
                             : EntryLook{"non-starred-symbolic", t.favoriteMediaAction()};
    case MediaItemMenuAction::move:
      return {"folder-symbolic", t.moveToAlbumAction()};
    case MediaItemMenuAction::copy:
      return {"edit-copy-symbolic", t.copyToAlbumAction()};
    case MediaItemMenuAction::exportItem:
      return {"document-save-symbolic", t.exportMediaAction()};
    case MediaItemMenuAction::manageTags:
      return {"bookmark-new-symbolic", t.mediaTagsMenuLabel()};
    case MediaItemMenuAction::toggleAlbumCover:
      return {"image-x-generic-symbolic", isAlbumCover ? t.removeAlbumCoverAction() : t.setAlbumCoverAction()};
    case MediaItemMenuAction::setAsWallpaper:
      return {"view-fullscreen-symbolic", t.setAsWallpaperAction()};
    case MediaItemMenuAction::showInfo:
      return {"dialog-information-symbolic", t.showMediaInfoAction()};
    case MediaItemMenuAction::deleteItem:
      return {"user-trash-symbolic", t.deleteMediaAction()};
  }
  return {};
}

}  // namespace

// The order of the pushes is the order of the rows. A read-only album loses move and delete but
// keeps copy, so a video there still offers favorite, copy, tags and info, plus export if that is
// available for it.
std::vector<MediaItemMenuAction> MediaItemActionsDialog::entriesFor(const AlbumMediaItem& item, bool isReadOnly) {
  using A = MediaItemMenuAction;
  std::vector<A> out{A::toggleFavorite};
  if (!isReadOnly) out.push_back(A::move);
  out.push_back(A::copy);
  if (MediaItemActions::exportAvailableFor(item)) out.push_back(A::exportItem);
  out.push_back(A::manageTags);
  if (item.type == AlbumMediaType::image) out.push_back(A::toggleAlbumCover);
  if (MediaItemActions::wallpaperAvailableFor(item)) out.push_back(A::setAsWallpaper);
  out.push_back(A::showInfo);
  if (!isReadOnly) out.push_back(A::deleteItem);
  return out;
}

Task<std::optional<MediaItemMenuAction>> MediaItemActionsDialog::show(NavigatorKey key, AlbumMediaItem item,
                                                                      bool isAlbumCover, bool isReadOnly) {
  Navigator* navigator = key.navigator();
  // Without a navigator there is nowhere to show the sheet, and the caller gets the same answer as
  // for a closed one.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureMediaActionStyles();
    AppRoot& root = navigator->root();
    LocaleScope& scope = root.localeScope();
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    Route* self = &route;
    // The route may already be gone when a click arrives, so it is looked up before it is removed;
    // a second close then does nothing.
    auto close = [navigator, self](RouteResult value) {
      if (navigator->contains(self)) navigator->removeRoute(*self, std::move(value));
    };

    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    column->set_name("media-actions-entries");
    for (MediaItemMenuAction action : entriesFor(item, isReadOnly)) {
      auto* row = Gtk::manage(new Gtk::Button());
      row->set_name(std::string("media-action ") + idOf(action));
      row->set_relief(Gtk::RELIEF_NONE);
      row->get_style_context()->add_class("media-action-entry");
      if (action == MediaItemMenuAction::deleteItem) row->get_style_context()->add_class("media-action-danger");
      auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
      auto* icon = Gtk::manage(new Gtk::Image());
      icon->set_pixel_size(18);
      auto* label = Gtk::manage(new Gtk::Label());
      label->set_xalign(0);
      label->set_hexpand(true);
      label->set_line_wrap(true);
      label->set_max_width_chars(32);
      inner->pack_start(*icon, false, false);
      inner->pack_start(*label, true, true);
      row->add(*inner);
      // The label takes a function, not a finished string, so the text can be read again from the
      // catalogue current at that moment. The icon doesn't depend on the language and is set once.
      bindLabel(scope, *label,
                [texts, action, item, isAlbumCover] { return lookOf(texts(), action, item, isAlbumCover).label; });
      icon->set_from_icon_name(lookOf(texts(), action, item, isAlbumCover).icon, Gtk::ICON_SIZE_MENU);
      row->signal_clicked().connect([close, action] { close(RouteResult(action)); });
      column->pack_start(*row, false, false);
    }
    auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->set_propagate_natural_height(true);
    int windowHeight = root.get_allocated_height();
    if (auto* toplevel = dynamic_cast<Gtk::Window*>(root.get_toplevel())) windowHeight = toplevel->get_height();
    // Short lists keep their natural height and longer ones scroll. A window 800 high allows 580;
    // one 300 high would leave 80, so the minimum of 160 applies.
    scroll->set_max_content_height(std::max(kMinSheetHeight, windowHeight - kSheetChrome));
    scroll->add(*column);
    // Rows as wide as the dialog allows, so their labels rarely wrap.
    scroll->set_size_request(kSheetWidth, -1);

    // Closes with an empty result, which carries no action, unlike the rows.
    auto* closeButton = Gtk::manage(new BaseButton(
        scope, [texts] { return texts().closeAction(); }, BaseButtonTone::ghost, [close] { close({}); }));
    closeButton->set_name("media-actions-close");
    // The title is the user's file name, as plain text.
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [name = item.fileName] { return name; }, *scroll, std::vector<Gtk::Widget*>{closeButton});
    dialog->set_name("media-actions-dialog");
    return dialog;
  });
  co_return resultAs<MediaItemMenuAction>(result);
}

}  // namespace lumarex::ui
