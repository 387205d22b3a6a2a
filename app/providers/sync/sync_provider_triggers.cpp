// What starts a run besides the user, and what stops, pauses and resets the
// engine.
#include <algorithm>

#include "core/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "providers/sync/sync_state_store.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {
// A periodic timer never fires more often than this, whatever the service
// asks for.
constexpr std::chrono::seconds kShortestPollPeriod{1};
}  // namespace

// ---- Polling --------------------------------------------------------------------

std::int64_t SyncProvider::pollIntervalFor(const SyncTuning& tuning) const {
  // A status asking for no interval, or a negative one, is read as asking
  // for none: polling at level 5 would otherwise never rest.
  std::int64_t asked = kDefaultPollSeconds;
  if (state_.status && state_.status->pollIntervalSeconds > 0) asked = state_.status->pollIntervalSeconds;
  const auto floor = std::chrono::duration_cast<std::chrono::seconds>(tuning.pollFloor).count();
  return std::max(asked, static_cast<std::int64_t>(floor));
}

std::int64_t SyncProvider::pollIntervalSeconds() const {
  return pollIntervalFor(with_.settings.syncTuning());
}

void SyncProvider::restartPolling() {
  state_.pollTimer.cancel();
  state_.pollIntervalInForce.reset();
  if (!canCheckRemoteStatus()) return;
  const std::int64_t interval = pollIntervalSeconds();
  state_.pollIntervalInForce = interval;
  const auto period = std::max<Timers::Duration>(std::chrono::seconds(interval), kShortestPollPeriod);
  state_.pollTimer = with_.timers.every(period, [this, life = life_.token()] {
    if (life && !state_.syncInProgress) requestRun("poll");
  });
}

void SyncProvider::restartPollingIfIntervalChanged() {
  if (state_.pollTimer.active() && state_.pollIntervalInForce == pollIntervalSeconds()) return;
  restartPolling();
}

// ---- Follow-ups and local changes --------------------------------------------------

void SyncProvider::scheduleFollowUp(std::chrono::milliseconds delay, std::string reason) {
  state_.followUpTimer = with_.timers.once(delay, [this, life = life_.token(), reason = std::move(reason)] {
    if (life) requestRun(reason);
  });
}

void SyncProvider::cancelScheduledRuns() {
  state_.cancelScheduledRuns();
}

void SyncProvider::scheduleLocalLibrarySync(std::string reason) {
  state_.localLibraryDirty = true;
  if (!state_.loaded || !canCheckRemoteStatus()) return;
  state_.localChangeTimer =
      with_.timers.once(kLocalChangeDebounce, [this, life = life_.token(), reason = std::move(reason)] {
        if (life) requestRun(reason);
      });
}

// ---- The window ----------------------------------------------------------------------

// Paused is the window iconified or withdrawn, detached the window gone,
// resumed the window active again.
void SyncProvider::didChangeAppLifecycleState(AppLifecycleState lifecycle) {
  switch (lifecycle) {
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
      if (lifecycle == AppLifecycleState::paused) state_.wentToBackground = true;
      if (state_.loaded && state_.persistenceAvailable) persistInBackground();
      return;
    case AppLifecycleState::resumed: {
      // Restoring the window ends the time away, not the user's pause: on
      // the desktop an iconify is how the window goes to the background.
      state_.wentToBackground = false;
      if (!state_.loaded || !canCheckRemoteStatus() || state_.syncInProgress) return;
      if (state_.lastAttemptAt && now() - *state_.lastAttemptAt <= kResumeAfter) return;
      requestRun("resume");
      return;
    }
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
      return;
  }
}

// ---- Settings, network and sign-in -----------------------------------------------------

void SyncProvider::handleSettingsChange() {
  restartPolling();
  const bool awaiting = awaitingLibrarySetup();
  const bool setupJustCompleted = state_.lastAwaitingLibrarySetup && !awaiting;
  state_.lastAwaitingLibrarySetup = awaiting;
  if (!state_.networkDeferred && !setupJustCompleted) return;
  if (!state_.loaded) return;
  if (canCheckRemoteStatus() && !state_.syncInProgress) requestRun("settings-changed");
}

void SyncProvider::handleTransportChange(NetworkTransport transport) {
  state_.lastTransport = transport;
  if (!transportAllowsTransfers(transport, with_.settings.syncOnMobileData())) return;
  if (!state_.networkDeferred && !hasPendingTransfers()) return;
  if (state_.loaded && canCheckRemoteStatus() && !state_.syncInProgress) requestRun("network-changed");
}

std::string SyncProvider::authStateKey() const {
  const auto& user = with_.auth.user();
  const auto& token = with_.auth.token();
  return (user ? std::to_string(user->id) : std::string("null")) + "|" + (token ? *token : std::string("null")) + "|" +
         (accountUsable() ? "true" : "false") + "|" +
         (user ? (user->syncEnabled ? "true" : "false") : std::string("null"));
}

void SyncProvider::handleAuthChange() {
  const auto& user = with_.auth.user();
  const std::optional<std::int64_t> id = user ? std::optional<std::int64_t>(user->id) : std::nullopt;
  // A pause holds for the same user only.
  if (!id || id != state_.stateUserId) state_.pausedByUser = false;
  if (!id) {
    state_.lastAuthStateKey.reset();
    state_.status.reset();
    state_.lastErrorKind.reset();
    cancelScheduledRuns();
    restartPolling();
    notifyListeners();
    return;
  }
  if (state_.stateUserId && *state_.stateUserId != *id) {
    clearStateForUser(*id);
  } else if (!state_.stateUserId) {
    state_.stateUserId = id;
    persistInBackground();
  }
  std::string key = authStateKey();
  if (key == state_.lastAuthStateKey) {
    notifyListeners();
    return;
  }
  state_.lastAuthStateKey = std::move(key);
  restartPolling();
  if (state_.loaded && canCheckRemoteStatus()) {
    requestRun("auth-change");
  } else {
    notifyListeners();
  }
}

// ---- Stop and resets -------------------------------------------------------------------------

void SyncProvider::stopSync() {
  // The run going stops at its next check, and its worker jobs are told to
  // stop through the generation's stop token.
  state_.runGeneration.next();
  state_.syncQueued = false;
  state_.pausedByUser = true;
  cancelScheduledRuns();
  // Bytes in flight stop now, not at the run's next check.
  with_.syncRepository.cancelActiveTransfers();
  if (state_.loaded && state_.persistenceAvailable) persistInBackground();
  notifyListeners();
}

void SyncProvider::resetState(std::optional<std::int64_t> userId) {
  state_.resetForUser(userId);
}

void SyncProvider::clearStateForUser(std::int64_t userId) {
  resetState(userId);
  tasks_.start(persistence_.wipePersistedState(), "Wiping the sync state failed");
}

Task<void> SyncProvider::purgeLocalState(bool notify) {
  return tasks_.run(
      [](SyncProvider* self, bool notify) -> Task<void> {
        // The scope ends this task with its owner. A load reading the
        // stored state finishes first: what it reads is forgotten here, and
        // the store is then emptied in the order of the writes in flight.
        AsyncQueue::Turn opened = co_await self->storeOpening_.acquire();
        self->resetState(std::nullopt);
        self->state_.restoredPaths.clear();
        self->state_.lastAttemptAt.reset();
        self->state_.syncQueued = false;
        if (self->persistence_.attached()) {
          co_await self->persistence_.clearStore();
        } else {
          std::shared_ptr<SyncStateStore> store = co_await openSyncStateStore(self->boxes_);
          if (store) {
            try {
              co_await store->clear();
            } catch (const std::exception& error) {
              log::warning(std::string("sync: the stored state could not be cleared (") + error.what() + ")");
            }
          }
        }
        self->restartPolling();
        if (notify) self->notifyListeners();
      }(this, notify),
      "Purging the sync state failed");
}

}  // namespace lumarex
