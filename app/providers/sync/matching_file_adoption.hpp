#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// Binds rows the service would send down to identical files already in
// their album's folder, so that no second copy lands beside them. Each album
// is scanned once per pass; a file's content is read only when its name and
// size do not single it out, and each file is hashed at most once per run
// and kind of hash.
class MatchingFileAdoption final : public SyncPhase {
 public:
  MatchingFileAdoption(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with), persistence_(persistence) {}

  // Removes from `rows` every row without a media record that it binds to an
  // unclaimed local file: the file gets the row's record (origin local) and
  // leaves the pending uploads. A run that stops keeps the bindings made so
  // far and leaves the other rows in the list. Errors of the scan propagate.
  Task<void> adoptMatchingLocalFiles(const RunContext& run, std::vector<SyncMediaManifestItem>& rows);

 private:
  // The quick hash of the file (its length, its first and last 256 KiB),
  // read once per run and fingerprint; none when it cannot be read.
  Task<std::optional<std::string>> quickHash(const LocalSyncMediaFile& file);
  // The SHA-256 of the whole file, likewise.
  Task<std::optional<std::string>> contentHash(const RunContext& run, const LocalSyncMediaFile& file);
  void bind(const SyncMediaManifestItem& row, const LocalSyncMediaFile& file);

  SyncStatePersistence& persistence_;
};

// True for camera RAW files, whose uncompressed sizes repeat: a name and a
// size never single one out when the row can be checked by its quick hash.
bool sizeRepeatsForKind(std::string_view fileName);

}  // namespace lumarex
