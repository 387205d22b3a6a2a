#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/flowbox.h>

#include <functional>
#include <string>
#include <vector>

#include "models/display_enumerations.hpp"
#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// One field of the thumbnail overlay: a check box and its label, one click
// target; a click on either flips the field.
class OverlayField : public Gtk::CheckButton {
 public:
  OverlayField(const std::string& label, bool value, std::function<void(bool)> onChanged);

 protected:
  void on_toggled() override;

 private:
  std::function<void(bool)> onChanged_;
};

// The overlay's fields in a wrap, 8 apart with 8 below.
class OverlayFields : public Gtk::FlowBox {
 public:
  explicit OverlayFields(std::vector<OverlayField*> children);
};

// How album contents and the album list look for one device class: view
// mode, grid style, the columns of both grids, and the thumbnail overlay.
class AlbumsSettingsSection : public SettingsStoreSection {
 public:
  AlbumsSettingsSection(SettingsProvider& settings, LocaleScope& scope, DeviceClass device);

 protected:
  Gtk::Widget* build() override;

 private:
  DeviceClass device_;
};

}  // namespace lumarex::ui
