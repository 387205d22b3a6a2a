#pragma once

#include "core/task.hpp"
#include "services/app_lock/app_lock_state.hpp"

namespace lumarex {

// Where the app lock's record survives restarts. Every operation goes to the
// stores afresh; used on the loop's thread only.
class AppLockStore {
 public:
  virtual ~AppLockStore() = default;

  // The record; AppLockUnreadable or AppLockLost when the lock is on and no
  // usable record can be had.
  virtual Task<AppLockState> read() = 0;
  // What the stores say about wrong PINs; never fails for a bad record.
  virtual Task<AppLockCounters> readCounters() = 0;
  // Stores the record. Unless `resetCounters`, a larger count or later wait
  // already stored is kept rather than lowered.
  virtual Task<void> write(AppLockState record, bool resetCounters = false) = 0;
  // Removes every trace of the record.
  virtual Task<void> clear() = 0;
  // Whether the last record written had a lock, as the store's own
  // preferences say, without asking the keyring: the lock's state before the
  // record is read.
  virtual Task<bool> lockedAtLastWrite() = 0;
  // Offers a locked keyring to its unlock prompt, for a user who asked to;
  // never fails (the next read tells). Nothing to do without a keyring.
  virtual Task<void> unlockKeyring() { co_return; }
};

}  // namespace lumarex
