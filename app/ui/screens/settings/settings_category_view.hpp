#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>

#include "screen_logic/settings/settings_category.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

class SettingsCategoryContent;
class WindowChromeScreen;

// The width of the window `widget` is in, once it has one.
std::optional<int> settingsWindowWidth(const Gtk::Widget& widget);
// The same for a view not yet in a window: the window of the navigator it is
// about to be shown in, when there is one.
std::optional<int> settingsWindowWidth(const Gtk::Widget& widget, const NavigatorKey& key);

// A back button that pops the current route when it may.
BaseButton* makeSettingsBackButton(LocaleScope& scope, NavigatorKey key);

// One category as a page of its own, pushed from the narrow settings list:
// a back button and the category's content for the device class of the
// window it is in, which it follows while the window is resized.
class SettingsCategoryView : public Gtk::Box {
 public:
  SettingsCategoryView(SettingsCategory category, SettingsScreenServices services, LocaleScope& scope);
  ~SettingsCategoryView() override;

  // The page route that shows `category`.
  static RouteConfig route(SettingsCategory category, const SettingsScreenServices& services, LocaleScope& scope);

  SettingsCategoryContent& content() const { return *content_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void place();

  SettingsCategory category_;
  SettingsScreenServices services_;
  LocaleScope& scope_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box inner_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<SettingsCategoryContent> content_;
  std::unique_ptr<WindowChromeScreen> screen_;
  DeferredRebuild rebuild_{[this] { place(); }};
};

}  // namespace lumarex::ui
