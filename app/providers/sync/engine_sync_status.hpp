#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <optional>
#include <string>

#include "providers/neighbours/sync_status_source.hpp"

namespace lumarex {

class SyncProvider;

// The sync status the screens read, over the engine. It notifies only when
// something it reports changed, so the indicators rebuild once as a run
// starts and once as it ends, not at every step of the run.
class EngineSyncStatus final : public SyncStatusSource {
 public:
  // `engine` outlives this object.
  explicit EngineSyncStatus(SyncProvider& engine);
  ~EngineSyncStatus() override;

  bool syncInProgress() const override;
  std::optional<SyncUiErrorKind> lastErrorKind() const override;
  std::int64_t pendingDownloadCount() const override;
  std::int64_t parkedDownloadCount() const override;
  std::optional<std::string> cameraAlbumElsewhereFolder() const override;
  bool cameraAlbumQuestionOpen() const override;
  // Not waited for: the run belongs to the engine.
  void syncNow(const std::string& reason) override;
  std::optional<SyncStorageStatus> storageStatus() const override;

 private:
  // What the screens see, compared at each change of the engine.
  struct Seen {
    bool syncing = false;
    std::optional<SyncUiErrorKind> error;
    std::int64_t pending = 0;
    std::int64_t parked = 0;
    std::optional<std::string> cameraFolder;
    bool question = false;
    std::optional<SyncStorageStatus> storage;

    bool operator==(const Seen&) const = default;
  };
  Seen seen() const;
  void engineChanged();

  SyncProvider& engine_;
  Seen last_;
  sigc::connection listener_;
};

}  // namespace lumarex
