#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "defines/themes/brightness.hpp"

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

  static Brightness decide(std::optional<std::uint32_t> portalScheme, const std::string& themeName);

  // Reads both sources again; emits when the answer changed.
  Task<Brightness> refresh();
  Brightness value() const { return value_; }
  sigc::signal<void(Brightness)>& signal_changed() { return changed_; }

 private:
  PortalReader portal_;
  ThemeNameReader themeName_;
  Brightness value_ = Brightness::light;
  sigc::signal<void(Brightness)> changed_;
};

}  // namespace lumarex::ui
