/*
 * Builds a panel of icon buttons, hands it to the root's menu layer and tracks it until it goes
 * away. open() gives the panel away and keeps plain pointers to it and its anchor. Those pointers
 * are cleared in the closed callback, whichever side closes the menu, or directly by close() when
 * the layer no longer shows this panel. A life token copied into the callbacks tells them whether
 * this object still exists.
 */
#include "ui/features/sidebar/icon_entry_menu.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>

#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

IconEntryMenu::IconEntryMenu(LocaleScope& scope, int entryHeight) : scope_(scope), entryHeight_(entryHeight) {}

IconEntryMenu::~IconEntryMenu() {
  // Revoked before close(), so the closed callback stops at its token check and the caller's
  // onClosed doesn't run during destruction.
  life_.revoke();
  close();
}

bool IconEntryMenu::open(Gtk::Widget& anchor, const std::string& name, std::vector<IconMenuEntry> entries,
                         std::function<void()> onClosed) {
  // A menu still open is closed first, so its own onClosed runs before the new panel is built.
  close();
  ensureComponentStyles();
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name(name);
  panel->get_style_context()->add_class(component_class::dropdownMenu);
  LifeToken alive = life_.token();
  for (auto& entry : entries) {
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name(entry.name);
    button->get_style_context()->add_class(component_class::dropdownEntry);
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(-1, entryHeight_);
    button->set_sensitive(entry.enabled);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name(entry.iconName, Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(18);
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_xalign(0.0f);
    bindLabel(scope_, *label, entry.label);
    row->pack_start(*icon, false, false);
    row->pack_start(*label, true, true);
    button->add(*row);
    button->signal_clicked().connect([this, alive, chosen = std::move(entry.onChosen)] {
      // Closing destroys this button and this slot: keep what is needed.
      const LifeToken still = alive;
      const std::function<void()> action = chosen;
      if (!still) return;
      close();
      // close() runs onClosed, which may destroy this object, so the token is tested again and the
      // action comes from the local copy.
      if (!!still && action) action();
    });
    panel->pack_start(*button, false, false);
  }
  panel->show_all();
  // Taken before the move below, which leaves panel empty.
  Gtk::Widget* shown = panel.get();
  const bool opened = openMenuAt(anchor, std::move(panel), 0, 0, 4, [this, alive, onClosed = std::move(onClosed)] {
    if (!alive) return;
    menu_ = nullptr;
    anchor_ = nullptr;
    if (onClosed) onClosed();
  });
  if (!opened) return false;
  // Set only on success, so isOpen() stays false after a failed open.
  menu_ = shown;
  anchor_ = &anchor;
  return true;
}

void IconEntryMenu::close() {
  if (menu_ == nullptr) return;
  AppRoot* root = anchor_ != nullptr ? appRootAbove(*anchor_) : nullptr;
  // The layer may by now show another owner's menu, which must stay open.
  if (root != nullptr && root->menus().menu() == menu_) {
    root->menus().close();  // runs the closed callback
  } else {
    menu_ = nullptr;
    anchor_ = nullptr;
  }
}

}  // namespace lumarex::ui
