/*
 * Makes the settings row with a switch and picks the text for a dropdown value that has no item.
 * The switch is created first, then handed both to the base row as its control and to the wrapper
 * closure, so a click on the row and a click on the switch end in the same property change. That
 * change is what calls onChanged.
 */
#include "ui/features/settings/settings_rows.hpp"

#include <gtkmm/box.h>

namespace lumarex::ui {
namespace {

// The whole row as one click target: a click anywhere flips the switch when
// the row has an action.
class SwitchRowTarget : public Gtk::EventBox {
 public:
  SwitchRowTarget(Gtk::Widget& arranged, Gtk::Switch& control, bool active) : control_(control), active_(active) {
    set_name("SettingsSwitchRow target");
    // Without a visible window the box takes input but paints no background of its own.
    set_visible_window(false);
    // Clicks on the switch itself stay the switch's.
    set_above_child(false);
    add(arranged);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  }

 protected:
  bool on_button_release_event(GdkEventButton* event) override {
    if (!active_ || event->button != 1) return false;
    // Setting the property runs the handler connected in makeSwitch, so onChanged must not be
    // called here as well.
    control_.set_active(!control_.get_active());
    return true;
  }

 private:
  Gtk::Switch& control_;
  bool active_;
};

Gtk::Switch* makeSwitch(const SettingsSwitchRowParams& params) {
  auto* control = Gtk::manage(new Gtk::Switch());
  control->set_name("SettingsSwitchRow switch");
  // Set before the handler is connected, so making a row reports no change.
  control->set_active(params.value);
  control->set_sensitive(static_cast<bool>(params.onChanged));
  control->set_valign(Gtk::ALIGN_CENTER);
  control->set_size_request(40, 24);
  control->get_accessible()->set_name(params.title.empty() ? params.description : params.title);
  if (params.onChanged) {
    auto changed = params.onChanged;
    control->property_active().signal_changed().connect([control, changed] { changed(control->get_active()); });
  }
  return control;
}

}  // namespace

// params is copied, not moved: the order in which the two arguments are evaluated is not fixed,
// and makeSwitch reads it.
SettingsSwitchRow::SettingsSwitchRow(SettingsSwitchRowParams params) : SettingsSwitchRow(params, makeSwitch(params)) {}

SettingsSwitchRow::SettingsSwitchRow(SettingsSwitchRowParams params, Gtk::Switch* control)
    : SettingsOptionRow(SettingsOptionRowParams{
          .title = params.title,
          .description = params.description,
          .control = control,
          .kind = SettingsControlKind::toggle,
          .enabled = static_cast<bool>(params.onChanged),
          .rowWrapper = [control, active = static_cast<bool>(params.onChanged)](Gtk::Widget& arranged) -> Gtk::Widget* {
            return Gtk::manage(new SwitchRowTarget(arranged, *control, active));
          }}),
      switch_(control) {
  set_name("SettingsSwitchRow");
}

std::string settingsUnlistedLabel(const std::optional<std::string>& unlistedLabel, const std::string& catalogueText) {
  return unlistedLabel ? *unlistedLabel : catalogueText;
}

}  // namespace lumarex::ui
