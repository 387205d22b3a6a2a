#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

class SyncEngineState;
class SyncStatePersistence;
struct SyncCollaborators;

// The per-file bookkeeping every push step shares: content hashes cached
// for the run, the fingerprint a file has now, what a failed item does to
// the run, and the media-location check.
class MediaRecordSteps {
 public:
  MediaRecordSteps(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : state_(state), with_(with), persistence_(persistence) {}

  // SHA-256 of the file, read once per run and fingerprint; a file that
  // could not be hashed gives none and is not read again in the run.
  Task<std::optional<std::string>> contentHash(const LocalSyncMediaFile& file);
  // The fingerprint of the file at `path` now, in the scanner's form; none
  // when nothing readable is there.
  Task<std::optional<std::string>> fingerprintForPath(std::string path, std::string albumId);
  // Asks the injected check; any failure gives false.
  Task<bool> locationAccessHeld();
  // The same check; access that comes back redacts the recorded fingerprints
  // of local files, so the next scan looks at them again. A failing check
  // counts as access held.
  Task<bool> checkMediaLocationAccess();

 private:
  SyncEngineState& state_;
  SyncCollaborators& with_;
  SyncStatePersistence& persistence_;
};

// Books the failure of one item. Rethrows what ends the run (own storage
// unusable; a 401, 403, 429 or 507); a refusal for the storage setting blocks
// the run's uploads; a view-only refusal fails the album for the rest of the
// run; anything else counts one item failure.
void handleItemFailure(SyncEngineState& state, std::exception_ptr error,
                       const std::optional<std::string>& albumId = std::nullopt);

// The fingerprint of a file of `size` bytes changed at `modified`, at
// `path`, in an album kept in `albumFolder` (none or empty: the bare name).
std::string fingerprintOf(std::string_view path, const std::optional<std::string>& albumFolder, std::int64_t size,
                          SyncTime modified);

}  // namespace lumarex
