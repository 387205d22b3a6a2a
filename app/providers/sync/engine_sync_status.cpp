/*
 * Passes the engine's state on to the screens and filters its change signal. Each signal leads to
 * engineChanged, which takes a fresh snapshot through the public getters and notifies listeners
 * only when it differs from the last one. A value added to the getters must also go into Seen, or
 * its changes alone reach no listener.
 */
#include "providers/sync/engine_sync_status.hpp"

#include "core/async.hpp"
#include "providers/sync/sync_provider.hpp"

namespace lumarex {

// last_ is filled through engine_, so engine_ must stay declared before it.
EngineSyncStatus::EngineSyncStatus(SyncProvider& engine) : engine_(engine), last_(seen()) {
  listener_ = engine_.signal_changed().connect([this] { engineChanged(); });
}

EngineSyncStatus::~EngineSyncStatus() {
  // The slot captures this and the engine lives longer, so it must not stay connected.
  listener_.disconnect();
}

bool EngineSyncStatus::syncInProgress() const {
  return engine_.syncInProgress();
}

std::optional<SyncUiErrorKind> EngineSyncStatus::lastErrorKind() const {
  return engine_.lastErrorKind();
}

std::int64_t EngineSyncStatus::pendingDownloadCount() const {
  return static_cast<std::int64_t>(engine_.pendingDownloadCount());
}

std::int64_t EngineSyncStatus::parkedDownloadCount() const {
  return static_cast<std::int64_t>(engine_.state().parkedDownloadCount());
}

std::optional<std::string> EngineSyncStatus::cameraAlbumElsewhereFolder() const {
  return engine_.cameraAlbumElsewhereFolder();
}

bool EngineSyncStatus::cameraAlbumQuestionOpen() const {
  const auto& candidates = engine_.state().cameraQuestionCandidates;
  // An empty candidate list counts as no open question, just like none.
  return candidates && !candidates->empty();
}

void EngineSyncStatus::syncNow(const std::string& reason) {
  spawn(engine_.syncNow(reason), "Starting a sync run failed");
}

std::optional<SyncStorageStatus> EngineSyncStatus::storageStatus() const {
  const auto& status = engine_.status();
  // Until the engine has a status there is no storage to report, which differs from zero usage.
  if (!status) return std::nullopt;
  return SyncStorageStatus{.storageQuotaGb = status->storageQuotaGb,
                           .usedStorageBytes = status->usedStorageBytes,
                           .capabilities = status->storage};
}

EngineSyncStatus::Seen EngineSyncStatus::seen() const {
  return Seen{
      .syncing = syncInProgress(),
      .error = lastErrorKind(),
      .pending = pendingDownloadCount(),
      .parked = parkedDownloadCount(),
      .cameraFolder = cameraAlbumElsewhereFolder(),
      .question = cameraAlbumQuestionOpen(),
      .storage = storageStatus(),
  };
}

void EngineSyncStatus::engineChanged() {
  Seen now = seen();
  if (now == last_) return;
  // Stored before notifying, so a listener that sets off another engine change is compared with
  // the new snapshot.
  last_ = std::move(now);
  notifyListeners();
}

}  // namespace lumarex
