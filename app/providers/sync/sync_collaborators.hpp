#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "core/random_uuid.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"
#include "services/library/trash_service.hpp"
#include "services/network/network_status_monitor.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

class AlbumRepository;
class AlbumsProvider;
class AuthProvider;
class SettingsProvider;
class SyncRepository;

// What the sync engine works with, given at its construction and never
// replaced. The objects are owned by the composition root and outlive the
// engine; the functions are set once, some of them from outside after
// construction.
struct SyncCollaborators {
  AlbumRepository& albumRepository;
  AlbumsProvider& albumsProvider;
  AuthProvider& auth;
  SettingsProvider& settings;
  SyncRepository& syncRepository;
  LocalSyncFileAccess& fileAccess;
  LocalSyncMediaScanner& scanner;
  NetworkStatusMonitor& networkMonitor;
  const Clock& clock;
  Timers& timers;

  // Whether the app may read the locations stored in media files; always
  // true on this platform.
  std::function<Task<bool>()> hasMediaLocationAccess = []() -> Task<bool> { co_return true; };
  // Moves a file of an album deleted on the service into the trash (set by
  // the composition root); none when there is no trash.
  std::function<Task<std::optional<TrashOutcome>>(std::string path, std::string albumId)> trashFileForSync;
  // Shows the short notice that this many moves into shared albums were
  // refused (set by the composition root).
  std::function<void(int count)> onSharedMoveRefused;
  // New version-4 UUIDs.
  std::function<std::string()> newUuid = [] { return randomUuid(); };

  // The current local time; the steps take the time through it.
  localtime::Moment now() const { return localtime::fromClock(clock.now()); }
};

}  // namespace lumarex
