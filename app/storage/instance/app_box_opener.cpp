/*
 * Opens boxes through the store after three checks in order: the instance lock's refusal, an
 * earlier failure kept under the name, and a store set by rootAt. Only errors from the store's own
 * open are remembered; a refusal or a missing folder is judged afresh on each call.
 */
#include "storage/instance/app_box_opener.hpp"

#include "storage/instance/app_instance_lock.hpp"

namespace lumarex {

AppBoxOpener::AppBoxOpener(AppInstanceLock& lock) : lock_(lock) {}

void AppBoxOpener::rootAt(std::filesystem::path directory) {
  store_ = std::make_unique<BoxStore>(std::move(directory));
}

Task<std::shared_ptr<Box>> AppBoxOpener::open(std::string name) {
  if (lock_.refused())
    throw InstanceStateError("Lumarex is already running; this process may not open \"" + name + "\".");
  if (auto it = failures_.find(name); it != failures_.end()) std::rethrow_exception(it->second);
  if (!store_) throw InstanceStateError("the box store has no folder yet; cannot open \"" + name + "\"");
  std::exception_ptr error;
  std::shared_ptr<Box> box;
  try {
    box = co_await store_->open(name);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // When overlapping opens of one name fail, emplace keeps the first error.
    failures_.emplace(name, error);
    std::rethrow_exception(error);
  }
  co_return box;
}

}  // namespace lumarex
