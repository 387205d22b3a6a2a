#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

// Who this installation is: an id kept in its data folder, and whether this
// start is its first.
struct InstallIdentity {
  std::string id;
  bool fresh = false;
  bool operator==(const InstallIdentity&) const = default;
};

// Tells a fresh installation from an existing one. The answer is worked out
// once per marker (the composition root keeps one for the process), by the
// first caller, and kept; callers that arrive while
// it is being worked out share that answer.
class InstallMarker {
 public:
  using StoreSource = std::function<Task<std::shared_ptr<PreferencesStore>>()>;

  explicit InstallMarker(StoreSource preferences);

  Task<bool> isFreshInstall();

  // The installation's id with the answer above. The id is made and kept
  // the first time it is asked for (also by an installation older than
  // ids); entries the installation leaves outside its data folder (the
  // keyring) carry it, so a second data folder of the same user never
  // touches them. Throws when the id cannot be kept.
  Task<InstallIdentity> identity();

  static inline constexpr const char* kInstalledKey = "lumarex.installed";
  static inline constexpr const char* kInstallIdKey = "lumarex.installId";
  static inline constexpr const char* kAppLockInstalledKey = "app_lock.installed";

 private:
  Task<void> work();
  Task<void> keepId();

  StoreSource preferences_;
  SingleFlight flight_;
  std::optional<bool> answer_;
  std::exception_ptr error_;
  SingleFlight idFlight_;
  std::optional<std::string> id_;
};

}  // namespace lumarex
