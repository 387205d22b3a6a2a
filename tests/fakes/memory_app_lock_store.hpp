#pragma once

#include <functional>
#include <utility>

#include "services/app_lock/app_lock_store.hpp"

namespace lumarex::testing {

// The record in memory; reads fail while `unreadable` or `lost`.
class MemoryAppLockStore final : public AppLockStore {
 public:
  Task<AppLockState> read() override {
    ++reads;
    if (unreadable) throw AppLockUnreadable();
    if (lost) throw AppLockLost();
    co_return record;
  }
  Task<AppLockCounters> readCounters() override { co_return AppLockCounters{}; }
  Task<void> write(AppLockState next, bool) override {
    if (beforeWrite) co_await beforeWrite();
    record = std::move(next);
    co_return;
  }
  Task<void> clear() override {
    record = AppLockState{.lockAfter = record.lockAfter};
    co_return;
  }
  Task<bool> lockedAtLastWrite() override { co_return record.hasLock() || unreadable || lost; }
  Task<void> unlockKeyring() override {
    ++keyringUnlocks;
    co_return;
  }
  // Awaited before each write; what it throws fails the write.
  std::function<Task<void>()> beforeWrite;
  AppLockState record;
  bool unreadable = false;
  bool lost = false;
  int reads = 0;
  int keyringUnlocks = 0;
};

}  // namespace lumarex::testing
