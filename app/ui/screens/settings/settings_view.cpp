/*
 * Switches the settings screen between a wide and a narrow layout, at most one of which exists at
 * a time. place() chooses and fills the slot inside the window chrome; on_size_allocate() compares
 * the current width with the layout in place and schedules place() when they disagree.
 */
#include "ui/screens/settings/settings_view.hpp"

#include "themes/theme_css.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/screens/settings/settings_view_landscape.hpp"
#include "ui/screens/settings/settings_view_portrait.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

SettingsView::SettingsView(SettingsScreenServices services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(std::move(services)), scope_(scope) {
  set_name("SettingsView");
  get_style_context()->add_class(css_class::page);
  screen_ = std::make_unique<WindowChromeScreen>(true, slot_);
  pack_start(*screen_, true, true);
  place();
  show_all();
}

SettingsView::~SettingsView() {
  // The layouts are owned by this view, not by the slot, so they are detached before their
  // pointers destroy them.
  if (landscape_) slot_.remove(*landscape_);
  if (portrait_) slot_.remove(*portrait_);
}

void SettingsView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const auto width = settingsWindowWidth(*this);
  if (!width) return;
  const bool wide = *width >= kLandscapeFrom;
  // Layouts are swapped at the next idle step, never inside this allocation.
  if (wide != (landscape_ != nullptr)) {
    rebuild_.schedule();
  } else if (landscape_ && landscape_->device() != deviceClassForWidth(*width)) {
    // A new device class within the wide layout needs no swap: the layout rebuilds its own page
    // and keeps the selection.
    landscape_->setDevice(deviceClassForWidth(*width));
  }
}

void SettingsView::place() {
  // Without any window yet the wide layout is the likelier one.
  const int width = settingsWindowWidth(*this, services_.security.key).value_or(kLandscapeFrom);
  const bool wide = width >= kLandscapeFrom;
  // Returning here when the right layout is already in place saves its state if the width crossed
  // the limit and came back before the idle step.
  if (wide && landscape_) return;
  if (!wide && portrait_) return;
  if (landscape_) slot_.remove(*landscape_);
  if (portrait_) slot_.remove(*portrait_);
  // Destroying the wide layout also drops its selection, so going from 950 to 850 and back to 950
  // starts without one.
  landscape_.reset();
  portrait_.reset();
  if (wide) {
    landscape_ = std::make_unique<SettingsViewLandscape>(services_, scope_, deviceClassForWidth(width));
    slot_.pack_start(*landscape_, true, true);
  } else {
    portrait_ = std::make_unique<SettingsViewPortrait>(services_, scope_);
    slot_.pack_start(*portrait_, true, true);
  }
}

}  // namespace lumarex::ui
