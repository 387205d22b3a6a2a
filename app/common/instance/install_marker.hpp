#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "common/preferences/preferences_store.hpp"
#include "core/single_flight.hpp"
#include "core/task.hpp"

namespace lumarex {

// Tells a fresh installation from an existing one. The answer is worked out
// once per marker (the composition root keeps one for the process), by the
// first caller, and kept; callers that arrive while
// it is being worked out share that answer.
class InstallMarker {
 public:
  using StoreSource = std::function<Task<std::shared_ptr<PreferencesStore>>()>;

  explicit InstallMarker(StoreSource preferences);

  Task<bool> isFreshInstall();

  static inline constexpr const char* kInstalledKey = "lumarex.installed";
  static inline constexpr const char* kAppLockInstalledKey = "app_lock.installed";

 private:
  Task<void> work();

  StoreSource preferences_;
  SingleFlight flight_;
  std::optional<bool> answer_;
  std::exception_ptr error_;
};

}  // namespace lumarex
