#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/change_notifier.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "models/sync_ui_error_kind.hpp"

namespace lumarex {

// What the last status answer said of the account's cloud storage.
struct SyncStorageStatus {
  std::int64_t storageQuotaGb = 0;
  std::int64_t usedStorageBytes = 0;
  // Where the bytes live and what that storage allows (sharing).
  StorageCapabilities capabilities;

  bool operator==(const SyncStorageStatus&) const = default;
};

// What the screens read of the sync engine and the one thing they ask of it.
// Notifies at every change of its state.
class SyncStatusSource : public ChangeNotifier {
 public:
  // There is a sync engine on this start; without one the sync indicator
  // shows nothing.
  virtual bool offered() const { return true; }
  virtual bool syncInProgress() const = 0;
  // The outcome of the last run that set one; none when it ended cleanly.
  virtual std::optional<SyncUiErrorKind> lastErrorKind() const = 0;
  virtual std::int64_t pendingDownloadCount() const = 0;
  virtual std::int64_t parkedDownloadCount() const = 0;
  virtual std::optional<std::string> cameraAlbumElsewhereFolder() const = 0;
  // A camera-album question with candidates is open.
  virtual bool cameraAlbumQuestionOpen() const = 0;
  // Starts a run for the reason ("pull-to-refresh", "manual-retry"); returns
  // at once.
  virtual void syncNow(const std::string& reason) = 0;
  // The storage figures of the last status; none until a status arrived.
  virtual std::optional<SyncStorageStatus> storageStatus() const { return std::nullopt; }
};

// The app without a sync engine: never syncing, no error, nothing pending,
// no status, and a run asked for does nothing.
class NoSyncEngine final : public SyncStatusSource {
 public:
  bool offered() const override { return false; }
  bool syncInProgress() const override { return false; }
  std::optional<SyncUiErrorKind> lastErrorKind() const override { return std::nullopt; }
  std::int64_t pendingDownloadCount() const override { return 0; }
  std::int64_t parkedDownloadCount() const override { return 0; }
  std::optional<std::string> cameraAlbumElsewhereFolder() const override { return std::nullopt; }
  bool cameraAlbumQuestionOpen() const override { return false; }
  void syncNow(const std::string&) override {}
};

// The account's quota in GiB: the last status's when one is held (even 0),
// else the signed-in user's, else 0.
inline std::int64_t syncStorageQuotaGb(const SyncStatusSource& sync, std::optional<std::int64_t> userQuotaGb) {
  if (const auto status = sync.storageStatus()) return status->storageQuotaGb;
  return userQuotaGb.value_or(0);
}

}  // namespace lumarex
