#pragma once

#include <gio/gio.h>
#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "engine/glib_handles.hpp"
#include "themes/brightness.hpp"

namespace lumarex::ui {

// The desktop's colour-scheme preference from the settings portal:
// 0 no preference, 1 prefers dark, 2 prefers light. None when the portal
// does not answer within `timeout` or answers something else.
Task<std::optional<std::uint32_t>> readPortalColorScheme(std::chrono::milliseconds timeout);

// The name of the GTK theme in the desktop settings.
std::string gtkThemeName();

// Whether the platform is light or dark. The portal's preference decides
// when it states one; otherwise a GTK theme whose name contains "dark".
// The app's own prefer-dark flag is never read: the runner sets it from the
// app's choice.
class PlatformBrightness {
 public:
  using PortalReader = std::function<Task<std::optional<std::uint32_t>>()>;
  using ThemeNameReader = std::function<std::string()>;

  PlatformBrightness();
  PlatformBrightness(PortalReader portal, ThemeNameReader themeName);
  ~PlatformBrightness();
  PlatformBrightness(const PlatformBrightness&) = delete;
  PlatformBrightness& operator=(const PlatformBrightness&) = delete;

  static Brightness decide(std::optional<std::uint32_t> portalScheme, const std::string& themeName);

  // Reads both sources again; emits when the answer changed.
  Task<Brightness> refresh();
  Brightness value() const { return value_; }
  sigc::signal<void(Brightness)>& signal_changed() { return changed_; }

  // Follows later changes: the portal's change signal on the session bus
  // and a change of the GTK theme name. Until then only refresh() updates.
  Task<void> watch();

 private:
  void recompute();
  static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* self);
  static void onThemeName(void* settings, void* property, void* self);

  PortalReader portal_;
  ThemeNameReader themeName_;
  std::optional<std::uint32_t> portalScheme_;
  Brightness value_ = Brightness::light;
  sigc::signal<void(Brightness)> changed_;
  glib::DBusSubscription subscription_;
  glib::SignalHandler themeHandler_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
