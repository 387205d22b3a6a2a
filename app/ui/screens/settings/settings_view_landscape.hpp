#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "screen_logic/settings/settings_category.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"

namespace lumarex::ui {

class SettingsCategoryContent;

// One entry of the wide layout's category list: icon and title, one click
// target, tinted while selected.
class SettingsCategoryListRow : public Gtk::Button {
 public:
  SettingsCategoryListRow(SettingsCategory category, bool selected, LocaleScope& scope, std::function<void()> onTap);

  SettingsCategory category() const { return category_; }
  bool selected() const { return selected_; }

 protected:
  void on_clicked() override;

 private:
  SettingsCategory category_;
  bool selected_;
  std::function<void()> onTap_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Image icon_;
  Gtk::Label title_;
};

// The wide settings layout: a 264-wide column (back, title, subtitle,
// version, the category list), a divider, and the page of the shown
// category. The selection lives as long as this layout.
class SettingsViewLandscape : public Gtk::Box {
 public:
  static constexpr int kColumnWidth = 264;

  SettingsViewLandscape(SettingsScreenServices& services, LocaleScope& scope, DeviceClass device);
  ~SettingsViewLandscape() override;

  // The device class whose preferences the pages edit; a change rebuilds the
  // page at the next idle step.
  void setDevice(DeviceClass device);
  DeviceClass device() const { return device_; }
  std::optional<SettingsCategory> shown() const;
  void select(SettingsCategory category);
  SettingsCategoryContent* content() const { return content_.get(); }

 private:
  void rebuild();

  SettingsScreenServices& services_;
  LocaleScope& scope_;
  DeviceClass device_;
  std::optional<SettingsCategory> selected_;
  // Exactly 264 wide, however long its texts: they wrap or ellipsize.
  class Column : public Gtk::Box {
   public:
    Column() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = kColumnWidth; }
    void get_preferred_width_for_height_vfunc(int /*height*/, int& minimum, int& natural) const override {
      minimum = natural = kColumnWidth;
    }
  };
  Column column_;
  Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  std::unique_ptr<AppVersionLabel> version_;
  Gtk::ScrolledWindow listScroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 2};
  std::vector<std::unique_ptr<SettingsCategoryListRow>> rows_;
  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow contentScroll_;
  Gtk::Box contentBox_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<SettingsCategoryContent> content_;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
};

// The class names of the settings screen's own style sheet.
namespace settings_screen_class {
inline constexpr const char* listRow = "lumarex-settings-category-row";
inline constexpr const char* listRowSelected = "lumarex-settings-category-row-selected";
inline constexpr const char* divider = "lumarex-settings-screen-divider";
inline constexpr const char* pageTitle = "lumarex-settings-page-title";
}  // namespace settings_screen_class

// Installs the settings screen's style sheet on the default screen (once).
void ensureSettingsScreenStyles();

}  // namespace lumarex::ui
