#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "models/display_enumerations.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"

namespace lumarex::ui {

class SettingsViewLandscape;
class SettingsViewPortrait;
class WindowChromeScreen;

// The settings screen ("/settings"): the category list beside the shown
// category from a window 900 wide, the list alone with pushed category pages
// below that. Crossing 900 makes the other layout at the next idle step.
class SettingsView : public Gtk::Box {
 public:
  static constexpr int kLandscapeFrom = 900;

  SettingsView(SettingsScreenServices services, LocaleScope& scope);
  ~SettingsView() override;

  // Null while the other layout is shown.
  SettingsViewLandscape* landscape() const { return landscape_.get(); }
  SettingsViewPortrait* portrait() const { return portrait_.get(); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void place();

  SettingsScreenServices services_;
  LocaleScope& scope_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<WindowChromeScreen> screen_;
  std::unique_ptr<SettingsViewLandscape> landscape_;
  std::unique_ptr<SettingsViewPortrait> portrait_;
  DeferredRebuild rebuild_{[this] { place(); }};
};

}  // namespace lumarex::ui
