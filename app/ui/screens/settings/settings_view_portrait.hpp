#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"

namespace lumarex::ui {

// The narrow settings list: one hub row per offered category, each pushing
// the category's page. Its rows are made again when the language changes.
class SettingsPanel : public Gtk::ScrolledWindow {
 public:
  static constexpr int kMaxWidth = 760;

  SettingsPanel(SettingsScreenServices& services, LocaleScope& scope);
  ~SettingsPanel() override;

 private:
  void rebuild();

  SettingsScreenServices& services_;
  LocaleScope& scope_;
  Gtk::Box inner_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Box> group_;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
  sigc::connection localeChanged_;
};

// The narrow settings layout: back, title, subtitle, version and the panel.
class SettingsViewPortrait : public Gtk::Box {
 public:
  SettingsViewPortrait(SettingsScreenServices& services, LocaleScope& scope);
  ~SettingsViewPortrait() override;

 private:
  Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  std::unique_ptr<AppVersionLabel> version_;
  SettingsPanel panel_;
};

}  // namespace lumarex::ui
