#pragma once

#include <gtkmm/box.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/account/security/security_section_services.hpp"

namespace lumarex::ui {

class SettingsGroup;

// The app lock's settings: turning it on with a new PIN, the delay before
// it locks after leaving the app, changing the PIN and turning it off.
// Works with or without an account; rebuilds when the lock changes.
class AppLockSettingsBlock : public Gtk::Box {
 public:
  // The lock delays offered, in this order.
  static constexpr std::chrono::seconds kDelays[] = {std::chrono::seconds(0), std::chrono::seconds(60),
                                                     std::chrono::seconds(300), std::chrono::seconds(900)};

  AppLockSettingsBlock(const SecuritySectionServices& services, DeviceAppLockProvider& lock, LocaleScope& scope);
  ~AppLockSettingsBlock() override;

  bool busy() const { return busy_; }
  const std::optional<std::string>& errorText() const { return errorText_; }

  // The label of a delay: immediately for 0, else whole minutes.
  static std::string delayLabel(const AppLocalizations& texts, std::chrono::microseconds delay);

 private:
  void rebuild();
  Task<void> turnOn();
  Task<void> setDelay(std::chrono::microseconds delay);

  const SecuritySectionServices& services_;
  DeviceAppLockProvider& lock_;
  LocaleScope& scope_;
  std::optional<std::string> errorText_;
  bool busy_ = false;
  SettingsGroup* group_ = nullptr;
  DeferredRebuild rebuild_;
  sigc::connection lockChanged_;
  sigc::connection localeChanged_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
