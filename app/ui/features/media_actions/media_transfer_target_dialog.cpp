/*
 * Lets the user choose a target album from a dropdown and returns its id. show opens the route,
 * buildDialog filters and sorts the albums through availableAlbums, and the dropdown and the
 * confirm button work on one shared selection. Confirming removes the route with the selected id,
 * cancelling with an empty result. When no album qualifies, a message takes the dropdown's place
 * and confirming is disabled.
 */
#include "ui/features/media_actions/media_transfer_target_dialog.hpp"

#include <gtkmm/label.h>

#include <algorithm>
#include <memory>

#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/base_dropdown.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Works on UTF-8 characters, not bytes, so "É" becomes "é" as "A" becomes "a".
std::string lowered(const std::string& text) {
  return Glib::ustring(text).lowercase();
}

// The references to the albums and the current id are needed only during the call. The callbacks
// keep copies, the shared selection and pointers or references to the navigator, the route and the
// locale scope, which must outlive the dialog.
std::unique_ptr<Gtk::Widget> buildDialog(Route& route, Navigator& navigator, const NavigatorKey& key,
                                         const std::vector<Album>& albums, const std::string& currentAlbumId,
                                         bool moving) {
  LocaleScope& scope = navigator.root().localeScope();
  auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
  const std::vector<Album> targets = MediaTransferTargetDialog::availableAlbums(albums, currentAlbumId);
  // Shared because the dropdown writes it and the confirm button reads it after this function has
  // returned. The inner optional stays empty when there are no targets.
  auto selected = std::make_shared<std::optional<std::string>>();
  // The first album in sorted order is preselected, so the user can confirm without touching the
  // dropdown.
  if (!targets.empty()) *selected = targets.front().id;

  Navigator* nav = &navigator;
  Route* self = &route;
  auto close = [nav, self](RouteResult result) {
    // A route the navigator has already dropped must not be dereferenced, hence the check first.
    if (nav->contains(self)) nav->removeRoute(*self, std::move(result));
  };

  auto* cancel = Gtk::manage(new BaseButton(
      scope, [texts] { return texts().cancelButton(); }, BaseButtonTone::ghost, [close] { close({}); }));
  cancel->set_name("media-transfer-cancel");
  auto* confirm = Gtk::manage(new BaseButton(
      scope, [texts, moving] { return moving ? texts().moveMediaAction() : texts().copyMediaAction(); },
      BaseButtonTone::primary,
      [close, selected] {
        // The first star reaches the optional, the second the id inside it; with no id the dialog
        // stays open.
        if (*selected) close(RouteResult(**selected));
      }));
  confirm->set_name("media-transfer-confirm");
  // Setting this once is enough: the targets are fixed while the dialog is open, and a choice
  // replaces one id with another but never clears it.
  confirm->set_sensitive(selected->has_value());

  Gtk::Widget* body = nullptr;
  if (targets.empty()) {
    auto* none = Gtk::manage(new Gtk::Label());
    none->set_name("media-transfer-no-albums");
    none->set_xalign(0);
    none->set_line_wrap(true);
    none->set_max_width_chars(48);
    none->get_style_context()->add_class(css_class::dialogContent);
    bindLabel(scope, *none, [texts] { return texts().mediaTransferNoAlbumsMessage(); });
    body = none;
  } else {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    auto* caption = Gtk::manage(new Gtk::Label());
    caption->set_xalign(0);
    caption->get_style_context()->add_class(css_class::dialogContent);
    bindLabel(scope, *caption, [texts] { return texts().mediaTransferTargetAlbumLabel(); });
    std::vector<BaseDropdownItem<std::string>> items;
    // The id is the item's value and the title its text, so two albums with the same title remain
    // separate choices.
    for (const Album& album : targets) items.push_back({album.id, album.title, {}});
    auto* field = Gtk::manage(
        new BaseDropdown<std::string>(std::move(items), *selected, {}, texts().mediaTransferTargetAlbumLabel()));
    // The field shows what the dialog holds: a choice comes back to it.
    field->setOnChanged([selected, field](const std::string& id) {
      *selected = id;
      field->setValue(id);
    });
    field->set_name("media-transfer-album");
    column->pack_start(*caption, false, false);
    column->pack_start(*field, false, false);
    body = column;
  }
  auto dialog = std::make_unique<BaseDialog>(
      key, scope, [texts, moving] { return moving ? texts().moveToAlbumAction() : texts().copyToAlbumAction(); }, *body,
      std::vector<Gtk::Widget*>{cancel, confirm});
  dialog->set_name("media-transfer-dialog");
  return dialog;
}

}  // namespace

std::vector<Album> MediaTransferTargetDialog::availableAlbums(const std::vector<Album>& albums,
                                                              const std::string& currentAlbumId) {
  std::vector<Album> out;
  for (const Album& album : albums) {
    if (album.id == currentAlbumId) continue;
    // The edit right matters for shared albums alone: an album that is not shared stays in the
    // list even if canEditMedia is false.
    if (album.shared && !album.canEditMedia) continue;
    out.push_back(album);
  }
  // Being stable, the sort leaves titles that differ only in case, such as "Trip" and "trip", in
  // the order they came in.
  std::stable_sort(out.begin(), out.end(),
                   [](const Album& a, const Album& b) { return lowered(a.title) < lowered(b.title); });
  return out;
}

Task<std::optional<std::string>> MediaTransferTargetDialog::show(NavigatorKey key, std::vector<Album> albums,
                                                                 std::string currentAlbumId, bool moving) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  // The builder holds its own copies of the albums and the id, and the navigator was checked for
  // null above, before it is dereferenced here.
  const RouteResult result = co_await showDialog(
      key, [=](Route& route) { return buildDialog(route, *navigator, key, albums, currentAlbumId, moving); });
  co_return resultAs<std::string>(result);
}

}  // namespace lumarex::ui
