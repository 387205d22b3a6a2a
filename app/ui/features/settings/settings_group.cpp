/*
 * Puts settings rows together into titled groups, and groups into a page column. A group packs its
 * heading, then its hint, then the rows, and decides on each divider by the type of the row that
 * follows. Heading and hint are made only for non-empty texts, so their accessors can return null.
 */
#include "ui/features/settings/settings_group.hpp"

#include <atk/atk.h>

#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_text.hpp"

namespace lumarex::ui {

SettingsAttached::SettingsAttached(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("SettingsAttached");
  pack_start(child, false, false);
}

SettingsDivider::SettingsDivider() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureSettingsStyles();
  set_name("SettingsDivider");
  set_size_request(-1, 1);
  get_style_context()->add_class(settings_class::divider);
}

SettingsGroupHeading::SettingsGroupHeading(const std::string& text) {
  ensureSettingsStyles();
  set_name("SettingsGroupHeading");
  set_text(text);
  set_xalign(0.0f);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // With wrapping on, this keeps the natural width tiny, so a long heading wraps in the width it
  // gets and does not widen the page.
  set_max_width_chars(1);
  get_style_context()->add_class(textRoleClass("labelMedium"));
  get_style_context()->add_class(settings_class::heading);
  // A label is announced as plain text by default; the role is set through the C interface of ATK.
  atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_HEADING);
}

SettingsGroup::SettingsGroup(const std::string& title, const std::string& hint, std::vector<Gtk::Widget*> children)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("SettingsGroup");
  set_valign(Gtk::ALIGN_START);
  // Nulls are dropped first because the hint's margin and the dividers both depend on the rows
  // that remain.
  std::vector<Gtk::Widget*> rows;
  for (Gtk::Widget* child : children)
    if (child != nullptr) rows.push_back(child);
  if (!title.empty()) {
    heading_ = Gtk::manage(new SettingsGroupHeading(title));
    pack_start(*heading_, false, false);
  }
  if (!hint.empty()) {
    hint_ = makeSettingsLabel(SettingsTextStyle::description, "SettingsGroup hint");
    hint_->set_text(hint);
    hint_->set_margin_top(6);
    if (!rows.empty()) hint_->set_margin_bottom(4);
    pack_start(*hint_, false, false);
  }
  bool first = true;
  for (Gtk::Widget* row : rows) {
    // Example: rows A, null, attached B and C give A, B, divider, C.
    if (!first && dynamic_cast<SettingsAttached*>(row) == nullptr) {
      pack_start(*Gtk::manage(new SettingsDivider()), false, false);
    }
    pack_start(*row, false, false);
    first = false;
  }
  show_all();
}

SettingsGroupStack::SettingsGroupStack(std::vector<Gtk::Widget*> children) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24) {
  set_name("SettingsGroupStack");
  for (Gtk::Widget* child : children)
    if (child != nullptr) pack_start(*child, false, false);
  show_all();
}

}  // namespace lumarex::ui
