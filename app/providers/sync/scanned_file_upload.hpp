#pragma once

#include <exception>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "models/sync/sync_tuning.hpp"

namespace lumarex {

class ApiException;
class MediaRecordSteps;
class RunBudget;
class RunContext;
class SyncEngineState;
class SyncStatePersistence;
struct SyncCollaborators;

// How one file goes up.
struct ScannedFileUploadOptions {
  // The media id to send.
  std::string mediaId;
  // Ask the service for a new item.
  bool expectNew = false;
  // A record of another present file holds the id.
  bool idTakenLocally = false;
  bool isFallbackId = false;
  std::optional<std::string> knownChecksum;
};

// Carries one scanned file to the service: adopts bytes the account already
// holds, skips a redundant copy, uploads, and books the result or the
// service's refusal.
class ScannedFileUpload {
 public:
  ScannedFileUpload(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                    MediaRecordSteps& records)
      : state_(state), with_(with), persistence_(persistence), records_(records) {}

  // The media id under which the file now exists in the account; none when
  // it was not uploaded now (skipped, refused, failed, or the run stopped).
  // Rethrows only what ends the run.
  Task<std::optional<std::string>> uploadScannedFile(const RunContext& run, LocalSyncMediaFile file, RunBudget& budget,
                                                     ScannedFileUploadOptions options, const SyncTuning& tuning);

  // The id of an owed or waiting row with the same bytes in the same album,
  // now recorded for the file; "" for a redundant copy; none to go on.
  std::optional<std::string> settleAgainstAccountBytes(const LocalSyncMediaFile& file, const std::string& hash);
  bool isRedundantCopyThisRun(const LocalSyncMediaFile& file, const std::string& hash) const;
  void rememberTooLarge(const LocalSyncMediaFile& file);
  // The row under "data" of a refusal; none when there is none or it does
  // not read.
  static std::optional<SyncMediaManifestItem> conflictEntryOf(const ApiException& error, SyncTime now);

 private:
  Task<std::optional<std::string>> send(const RunContext& run, const LocalSyncMediaFile& file, RunBudget& budget,
                                        const ScannedFileUploadOptions& options, const std::string& mediaId,
                                        const std::optional<std::string>& hash, const SyncTuning& tuning);
  Task<std::optional<std::string>> resolveDerivedIdConflict(const RunContext& run, const LocalSyncMediaFile& file,
                                                            RunBudget& budget, ScannedFileUploadOptions options,
                                                            const std::string& sentId,
                                                            const std::optional<std::string>& hash,
                                                            const ApiException& error, const SyncTuning& tuning);
  SyncMediaRecord recordOf(const LocalSyncMediaFile& file, const std::string& mediaId, SyncTime remoteUpdatedAt,
                           std::optional<std::string> checksum) const;

  SyncEngineState& state_;
  SyncCollaborators& with_;
  SyncStatePersistence& persistence_;
  MediaRecordSteps& records_;
};

// Fingerprints kept as too large, at most.
inline constexpr std::size_t kTooLargeFingerprintsKept = 2000;

}  // namespace lumarex
