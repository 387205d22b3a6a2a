/*
 * Builds an album header's popup menu from a list of row descriptions and opens it at a widget. A
 * row becomes either a separator or a button whose label is bound to the locale scope, and the
 * finished panel is handed to the menu host. A click passes the row's action to a callback
 * supplied by the opener, which closes the menu and leaves the action to the main loop.
 */
#include "ui/screens/album/header/album_menu.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/separator.h>

#include "themes/theme_css.hpp"
#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/screens/album/header/album_header_styles.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

namespace {

constexpr int kRowHeight = 48;
constexpr int kDividerHeight = 16;
constexpr int kMinWidth = 220;
constexpr int kGapBelowAnchor = 4;

}  // namespace

// Without a slot no mark is drawn and the label starts at the edge, even if `checked` is true;
// checked() reports the flag either way.
AlbumMenuItemLabel::AlbumMenuItemLabel(LocaleScope& scope, TextSource label, bool checked, bool checkSlot)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), checked_(checked) {
  if (checkSlot) {
    // The slot takes its 18 pixels for unchecked rows too, so the labels of a choice line up at 18
    // + 8 = 26 pixels.
    slot_.set_size_request(kSlot, kSlot);
    slot_.set_valign(Gtk::ALIGN_CENTER);
    if (checked) {
      check_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
      check_.set_pixel_size(kCheck);
      check_.set_name("album-menu-check");
      slot_.pack_start(check_, true, true);
    }
    pack_start(slot_, false, false);
    label_.set_margin_start(kGap);
  }
  label_.set_xalign(0.0f);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  bindLabel(scope, label_, std::move(label));
  pack_start(label_, true, true);
  show_all();
}

std::unique_ptr<Gtk::Widget> buildAlbumMenu(LocaleScope& scope, const std::vector<AlbumMenuRow>& rows, std::string name,
                                            std::function<void(std::function<void()>)> choose) {
  ensureAlbumHeaderStyles();
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name(name);
  panel->get_style_context()->add_class(album_header_class::menu);
  for (const AlbumMenuRow& row : rows) {
    if (row.kind == AlbumMenuRow::Kind::divider) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      // 8 pixels above and 7 below leave one of the 16 for the line itself.
      divider->set_margin_top(kDividerHeight / 2);
      divider->set_margin_bottom(kDividerHeight / 2 - 1);
      panel->pack_start(*divider, false, false);
      continue;
    }
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(row.name);
    button->get_style_context()->add_class(album_header_class::menuRow);
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(-1, kRowHeight);
    auto* content = Gtk::make_managed<AlbumMenuItemLabel>(scope, row.label, row.checked, row.checkSlot);
    bindAccessibleName(scope, *button, row.label);
    button->add(*content);
    if (row.kind == AlbumMenuRow::Kind::title) {
      button->get_style_context()->add_class(album_header_class::menuTitle);
      content->label().get_style_context()->add_class(textRoleClass("labelLarge"));
      // An insensitive button takes no clicks, which makes the title inert; row.enabled and
      // row.action are not consulted for it.
      button->set_sensitive(false);
    } else {
      button->set_sensitive(row.enabled);
      // The test keeps an empty function from reaching `choose`, since calling one throws. The
      // handler copies both functions, so `rows` may go once the panel is built.
      if (row.enabled && row.action)
        button->signal_clicked().connect([choose, action = row.action] { choose(action); });
    }
    panel->pack_start(*button, false, false);
  }
  panel->set_size_request(kMinWidth, -1);
  return panel;
}

bool openAlbumMenu(Gtk::Widget& anchor, LocaleScope& scope, std::vector<AlbumMenuRow> rows, std::string name) {
  AppRoot* root = appRootAbove(anchor);
  // Without a root there is no menu host to close later, so nothing is built.
  if (root == nullptr) return false;
  // The menu goes first, the action runs in a later step: an action that
  // opens a dialog or closes the view finds no menu in its way.
  auto choose = [root](std::function<void()> action) {
    root->menus().close();
    // The action moves into the idle callback, which then owns it and does not rely on the row's
    // button still existing.
    Glib::signal_idle().connect_once([action = std::move(action)] { action(); });
  };
  return openMenuAt(anchor, buildAlbumMenu(scope, rows, std::move(name), std::move(choose)), 0, 0, kGapBelowAnchor, {});
}

}  // namespace lumarex::ui
