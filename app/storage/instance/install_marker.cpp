#include "storage/instance/install_marker.hpp"

#include <stdexcept>

#include "core/random_uuid.hpp"

namespace lumarex {

InstallMarker::InstallMarker(StoreSource preferences) : preferences_(std::move(preferences)) {}

Task<bool> InstallMarker::isFreshInstall() {
  if (!answer_ && !error_) {
    std::function<Task<void>()> job = [this] { return work(); };
    co_await flight_.run(std::move(job));
  }
  if (error_) std::rethrow_exception(error_);
  co_return *answer_;
}

Task<void> InstallMarker::work() {
  if (answer_ || error_) co_return;
  try {
    auto store = co_await preferences_();
    if (store->getBool(kInstalledKey) == true) {
      answer_ = false;
      co_return;
    }
    bool fresh;
    if (store->getBool(kAppLockInstalledKey) == true) {
      fresh = false;
    } else {
      // A preferences file that had to be set aside still shows that the app
      // ran here before.
      fresh = store->holdsNoEntries() && !store->replacedDamagedFile();
    }
    co_await store->set(kInstalledKey, true);
    answer_ = fresh;
  } catch (...) {
    error_ = std::current_exception();
  }
}

Task<InstallIdentity> InstallMarker::identity() {
  const bool fresh = co_await isFreshInstall();
  if (!id_) {
    std::function<Task<void>()> job = [this] { return keepId(); };
    co_await idFlight_.run(std::move(job));
  }
  co_return InstallIdentity{.id = *id_, .fresh = fresh};
}

Task<void> InstallMarker::keepId() {
  if (id_) co_return;
  auto store = co_await preferences_();
  if (auto kept = store->getString(kInstallIdKey); kept && !kept->empty()) {
    id_ = *kept;
    co_return;
  }
  std::string id = randomUuid();
  // An id that is not kept would be a new installation at the next start.
  if (!co_await store->set(kInstallIdKey, id)) throw std::runtime_error("the installation id could not be kept");
  id_ = std::move(id);
}

}  // namespace lumarex
