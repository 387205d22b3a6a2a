/*
 * Builds a menu row as a single button: badge with icon, title over subtitle, chevron. The
 * constructor fixes texts, colours and sensitivity from its arguments, and a click then runs the
 * stored action.
 */
#include "ui/screens/account/account_menu_tile.hpp"

#include <atkmm/object.h>

#include "themes/theme_css.hpp"
#include "ui/screens/account/account_styles.hpp"

namespace lumarex::ui {

AccountMenuTile::AccountMenuTile(const std::string& iconName, const std::string& title, const std::string& subtitle,
                                 std::function<void()> onTap, bool destructive)
    : onTap_(std::move(onTap)), destructive_(destructive) {
  ensureAccountStyles();
  get_style_context()->add_class(account_class::tile);
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  // An empty action makes the row insensitive, so callers can pass an empty function for an entry
  // that is not available.
  set_sensitive(static_cast<bool>(onTap_));
  if (auto accessible = get_accessible()) accessible->set_name(title);

  badge_.get_style_context()->add_class(account_class::badge);
  badge_.set_valign(Gtk::ALIGN_CENTER);
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon_.set_pixel_size(20);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  badge_.pack_start(icon_, true, true);

  title_.set_text(title);
  title_.get_style_context()->add_class(account_class::tileTitle);
  title_.get_style_context()->add_class(textRoleClass("titleSmall"));
  subtitle_.set_text(subtitle);
  subtitle_.get_style_context()->add_class(textRoleClass("bodySmall"));
  subtitle_.get_style_context()->add_class(css_class::muted);
  for (Gtk::Label* label : {&title_, &subtitle_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(48);
    label->set_width_chars(12);
  }
  if (destructive_) {
    badge_.get_style_context()->add_class(account_class::destructive);
    title_.get_style_context()->add_class(account_class::destructive);
  }
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(subtitle_, false, false);

  chevron_.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
  chevron_.set_valign(Gtk::ALIGN_CENTER);

  row_.pack_start(badge_, false, false);
  // The texts take all the spare width, which pushes the chevron to the right edge.
  row_.pack_start(texts_, true, true);
  row_.pack_start(chevron_, false, false);
  add(row_);
  show_all();
}

// Calls a copy of the action: if the call destroys this tile, and onTap_ with it, the running
// function and its captures live on until it returns. Do not touch members after the call.
void AccountMenuTile::on_clicked() {
  // The action may rebuild the screen that holds this tile.
  if (auto tap = onTap_) tap();
}

}  // namespace lumarex::ui
