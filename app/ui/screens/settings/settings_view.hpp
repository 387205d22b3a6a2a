#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <memory>

#include "ui/screens/account/security/security_section_services.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

class SecuritySettingsSection;

// The settings screen. For now it holds one category, security: a back
// button, the category's title and its section.
class SettingsView : public Gtk::ScrolledWindow {
 public:
  SettingsView(SecuritySectionServices services, LocaleScope& scope);
  ~SettingsView() override;

  SecuritySettingsSection& security() { return *security_; }

 private:
  // Asks for a readable width and takes less when the window is narrower.
  class Column : public Gtk::Box {
   public:
    Column() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {}

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override {
      Gtk::Box::get_preferred_width_vfunc(minimum, natural);
      natural = std::max(minimum, 720);
    }
  };
  Column column_;
  BaseButton back_;
  Gtk::Label title_;
  std::unique_ptr<SecuritySettingsSection> security_;
};

}  // namespace lumarex::ui
