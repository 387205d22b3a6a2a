#include "common/instance/install_marker.hpp"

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

}  // namespace lumarex
