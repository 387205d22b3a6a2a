#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async_queue.hpp"
#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_store.hpp"

namespace lumarex {

// How often the long loops of a run write the state at most.
inline constexpr std::chrono::seconds kSyncPersistThrottle{5};

// Writes the engine's state to its store and reads it back.
//
// Every write, wipe and clear runs on one serial chain, so a wipe never
// meets a write still in flight. A write asked for while another waits for
// its turn joins it. A write hands the marks of the batches it could not
// write back to the state, so a failed write loses nothing: the next one
// stores it. Without a store (it could not be opened, or reading it failed)
// nothing is written and `persistenceAvailable` is false.
class SyncStatePersistence {
 public:
  SyncStatePersistence(SyncEngineState& state, const Clock& clock);
  SyncStatePersistence(const SyncStatePersistence&) = delete;
  SyncStatePersistence& operator=(const SyncStatePersistence&) = delete;

  // The store to use from now on; none runs without persistence.
  void attach(std::shared_ptr<SyncStateStore> store);
  bool attached() const { return static_cast<bool>(store_); }

  // Reads the store into the state. Throws SyncRecordReadError when a
  // stored value breaks a rule that turns persistence off.
  void restoreState();
  // restoreState for the engine's load: a failure detaches the store and
  // sets `persistenceAvailable` false. True when the state was read.
  bool restoreAtLoad();

  // Writes what changed and every whole-state key. A failing write raises
  // its error; what it did not write stays marked.
  Task<void> persistState();
  // persistState when at least 5 s passed since the last one began.
  Task<void> persistStateThrottled();
  // When the store holds the older "mediaRecords" map: writes each of its
  // records under its own key, then deletes the map. Failures are left for
  // the next start.
  Task<void> finishLegacyMediaRecordMigration();
  // Empties the store and writes the (fresh) state. A store that cannot be
  // cleared is given up: persistence is off from then on, so nothing of two
  // users ever mixes.
  Task<void> wipePersistedState();
  // Empties the store (the sign-out purge); a failure gives the store up too.
  Task<void> clearStore();

  // What the store holds under `key` now; none without a store.
  std::optional<BoxValue> storedValue(std::string_view key) const;
  // Deletes every key that begins with `prefix`, in the write order of the
  // other writes; nothing without a store. A failing delete raises its error.
  Task<void> deleteKeysWithPrefix(std::string prefix);
  // Puts `value` under `key`, in the write order of the other writes;
  // nothing without a store. A failing put raises its error.
  Task<void> putKey(std::string key, BoxValue value);
  // The media records of the "m:" keys and of the older "mediaRecords" map;
  // ids read from the map are marked to be written under their own keys.
  static SyncMap<SyncMediaRecord> readMediaRecords(const SyncStateStore& store, SyncTime now, SyncIds* legacyIds);

 private:
  Task<void> putOrDelete(std::string_view key, std::optional<BoxValue> value);
  Task<void> write(SyncStateStore::Entries puts, std::vector<std::string> deletes);
  Task<void> persistInTurn();
  Task<void> giveUpStore();
  // Empties the store within the caller's turn; a failure gives it up.
  // Whether it was emptied.
  Task<bool> clearInTurn();
  SyncTime now() const;

  SyncEngineState& state_;
  const Clock& clock_;
  std::shared_ptr<SyncStateStore> store_;
  AsyncQueue chain_;
  // Requests numbered in arrival order; the highest number covered by a
  // write that began after it was asked for and then succeeded.
  std::uint64_t requested_ = 0;
  std::uint64_t covered_ = 0;
};

}  // namespace lumarex
