/*
 * Takes one scanned file through to the service and books the outcome in the shared engine state.
 * uploadScannedFile first tries to settle the file against rows the account already holds, then
 * picks the id and hands over to send, which initiates the upload, transfers the bytes, completes
 * it and sorts failures by status. A refused new id goes to resolveDerivedIdConflict, which adopts
 * the service's row or calls send once more under a fallback id. Steps that await check the run
 * before going on, so a stopped run ends with no id.
 */
#include "providers/sync/scanned_file_upload.hpp"

#include <algorithm>
#include <stdexcept>

#include "models/record_time.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_crash_point.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/sync/sync_media_ids.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_transfer_limits.hpp"

namespace lumarex {

namespace {

// The bytes sent were not the bytes hashed: the file changed on the way.
class ChangedWhileSent final : public std::runtime_error {
 public:
  explicit ChangedWhileSent(const std::string& path)
      : std::runtime_error("The file " + path + " changed while it was sent.") {}
};

// The album must agree as well as the checksum: the same bytes in another album stay a separate
// item.
bool matchesFile(const SyncMediaManifestItem& row, const LocalSyncMediaFile& file, const std::string& hash) {
  return row.clientAlbumId == file.albumId && row.checksumSha256 == hash;
}

}  // namespace

// Leaves localChecksum unset; send fills it in after an upload, where the hash of the device's
// bytes and the checksum the service reports are kept apart.
SyncMediaRecord ScannedFileUpload::recordOf(const LocalSyncMediaFile& file, const std::string& mediaId,
                                            SyncTime remoteUpdatedAt, std::optional<std::string> checksum) const {
  SyncMediaRecord record;
  record.clientMediaId = mediaId;
  record.albumId = file.albumId;
  record.localPath = file.path;
  record.fingerprint = file.fingerprint;
  record.remoteUpdatedAt = remoteUpdatedAt;
  record.origin = SyncMediaOrigin::local;
  record.checksumSha256 = std::move(checksum);
  return record;
}

// Looks through the records with the same checksum for another path in the same album. A shared
// checksum alone is not enough, since that other file may be gone or rewritten since it was
// recorded.
bool ScannedFileUpload::isRedundantCopyThisRun(const LocalSyncMediaFile& file, const std::string& hash) const {
  const SyncIds* ids = state_.idsWithChecksum(hash);
  if (ids == nullptr) return false;
  for (const std::string& id : *ids) {
    const SyncMediaRecord* record = state_.record(id);
    if (record == nullptr || record->albumId != file.albumId || record->localPath == file.path) continue;
    // The other file counts only if this run's scan saw it with the recorded fingerprint. With a
    // record for a.jpg at F1, a copy b.jpg is redundant while the scan has a.jpg at F1; if it has
    // F2 or no entry, b.jpg goes on to upload.
    const auto seen = state_.scanFingerprints.find(record->localPath);
    if (seen != state_.scanFingerprints.end() && seen->second == record->fingerprint) return true;
  }
  return false;
}

// Owed downloads are searched before the pull queue, and a row whose id already has a record is
// passed over, so no existing record is overwritten. Adopting a row also takes it out of both
// waiting lists; otherwise bytes already on the device would still be due for download.
std::optional<std::string> ScannedFileUpload::settleAgainstAccountBytes(const LocalSyncMediaFile& file,
                                                                        const std::string& hash) {
  std::optional<SyncMediaManifestItem> found;
  for (const auto& [id, owed] : state_.owedDownloads()) {
    if (matchesFile(owed.item, file, hash) && state_.record(owed.item.clientMediaId) == nullptr) {
      // Copied rather than referenced, because the entry it comes from is removed below while its
      // id is still needed.
      found = owed.item;
      break;
    }
  }
  if (!found) {
    for (const SyncMediaManifestItem& row : state_.pullQueue) {
      if (matchesFile(row, file, hash) && state_.record(row.clientMediaId) == nullptr) {
        found = row;
        break;
      }
    }
  }
  if (!found) {
    if (isRedundantCopyThisRun(file, hash)) return std::string();
    return std::nullopt;
  }
  state_.suppressedMedia.erase(file.path);
  state_.storeRecord(recordOf(file, found->clientMediaId, found->updatedAt, hash));
  state_.settleOwedDownload(found->clientMediaId);
  std::erase_if(state_.pullQueue,
                [&](const SyncMediaManifestItem& row) { return row.clientMediaId == found->clientMediaId; });
  return found->clientMediaId;
}

void ScannedFileUpload::rememberTooLarge(const LocalSyncMediaFile& file) {
  state_.tooLargeInRun.insert(file.fingerprint);
  state_.tooLargePathsInRun.insert(file.path);
  auto& kept = state_.tooLargeFingerprints;
  if (std::find(kept.begin(), kept.end(), file.fingerprint) == kept.end()) kept.push_back(file.fingerprint);
  // New fingerprints join at the back, so the front holds the oldest. With 2000 kept, one more
  // makes 2001 and the first is dropped; a fingerprint already listed is not added again.
  if (kept.size() > kTooLargeFingerprintsKept) {
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - kTooLargeFingerprintsKept));
  }
}

// A payload that is absent, is not an object or does not parse gives none instead of throwing, so
// callers can still handle the refusal without a row.
std::optional<SyncMediaManifestItem> ScannedFileUpload::conflictEntryOf(const ApiException& error, SyncTime now) {
  const auto& payload = error.payload();
  if (!payload || !payload->is_object()) return std::nullopt;
  const auto data = payload->find("data");
  if (data == payload->end() || !data->is_object()) return std::nullopt;
  try {
    return SyncMediaManifestItem::fromJson(SyncJson(*data), now);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The file and options are taken by value, so they live in this coroutine's frame; send only holds
// references to them and is awaited here before the frame ends.
Task<std::optional<std::string>> ScannedFileUpload::uploadScannedFile(const RunContext& run, LocalSyncMediaFile file,
                                                                      RunBudget& budget,
                                                                      ScannedFileUploadOptions options,
                                                                      const SyncTuning& tuning) {
  std::optional<std::string> hash = options.knownChecksum;
  if (!hash) {
    hash = co_await records_.contentHash(file);
    if (!run.current()) co_return std::nullopt;
  }

  // Only a file without a record of its own may adopt a row. The state is persisted before
  // returning, and the empty id of a redundant copy becomes none for the caller.
  if (hash && !hash->empty() && state_.recordForPath(file.path) == nullptr) {
    if (std::optional<std::string> settled = settleAgainstAccountBytes(file, *hash)) {
      co_await persistence_.persistState();
      if (settled->empty()) co_return std::nullopt;
      co_return settled;
    }
  }

  std::string mediaId = options.mediaId;
  // The id belongs to another present file, so this one needs an id derived from album, relative
  // path and content. Without a hash no such id can be formed, and the file is booked as failed
  // rather than sent under the taken id.
  if (options.idTakenLocally && !options.isFallbackId) {
    std::optional<std::string> fallback;
    if (hash) fallback = fallbackSyncMediaId(file.albumId, file.relativePath, *hash);
    if (!fallback) {
      handleItemFailure(state_, std::make_exception_ptr(std::runtime_error("Could not hash " + file.path + ".")));
      co_return std::nullopt;
    }
    mediaId = *fallback;
    options.isFallbackId = true;
  }
  co_return co_await send(run, file, budget, options, mediaId, hash, tuning);
}

// `mediaId` is the id sent to the service, while options.mediaId is the one the caller asked for;
// they differ when uploadScannedFile has switched to a fallback.
Task<std::optional<std::string>> ScannedFileUpload::send(const RunContext& run, const LocalSyncMediaFile& file,
                                                         RunBudget& budget, const ScannedFileUploadOptions& options,
                                                         const std::string& mediaId,
                                                         const std::optional<std::string>& hash,
                                                         const SyncTuning& tuning) {
  const std::string token = run.sessionToken().value_or("");
  std::exception_ptr failure;
  try {
    const std::optional<std::string> quick = co_await with_.fileAccess.quickHashHex(file.path);
    SyncUploadRequest request;
    request.token = token;
    request.checksumSha256 = hash;
    request.clientAlbumId = file.albumId;
    request.clientMediaId = mediaId;
    request.clientUpdatedAt = formatIsoTime(RecordTime::inUtc(file.modifiedAt));
    request.expectNew = options.expectNew;
    request.locationId = state_.deviceStorageLocationId;
    request.mediaKind = file.mediaKind;
    request.mimeType = file.mimeType;
    request.originalFilename = file.fileName;
    request.quickHash = quick;
    request.sizeBytes = file.sizeBytes;
    const SyncUploadTarget target = co_await with_.syncRepository.initiateUpload(std::move(request));
    if (!run.current()) co_return std::nullopt;

    SyncTransferLimits limits;
    limits.bytesPerSecond = tuning.transferRate;
    limits.stallLimit = with_.syncRepository.timeLimits().stall;
    const std::optional<std::string> sent = co_await with_.syncRepository.uploadToSignedUrl(
        static_cast<std::uint64_t>(file.sizeBytes), limits, file.mimeType, file.path, target);
    // A stop here leaves the upload session uncompleted, and no record is stored for the file.
    if (!run.current()) co_return std::nullopt;

    // The service checks what it got against the checksum sent; a file
    // rewritten while it was on the way must not be completed under the
    // checksum of its earlier bytes either. A signed-URL upload hashed the
    // very bytes it sent, which shows a change that reached the wire even
    // when the file was put back; the file is read again for a change to
    // bytes that had already gone, which only the file still shows.
    if (hash) {
      if (sent && sent != hash) throw ChangedWhileSent(file.path);
      const std::optional<std::string> now = co_await with_.fileAccess.sha256Hex(file.path, run.stopToken());
      if (!run.current()) co_return std::nullopt;
      // A missing second hash also differs from `hash`, so a file that cannot be hashed again is
      // not completed either.
      if (now != hash) throw ChangedWhileSent(file.path);
    }

    const SyncMediaManifestItem row = co_await with_.syncRepository.completeUpload(token, target.uploadSessionId);
    syncCrashPoint("after-complete");
    if (!run.current()) co_return std::nullopt;

    // Built from the row the service returned, so time and checksum are the service's own;
    // localChecksum keeps what was hashed on the device.
    SyncMediaRecord record = recordOf(file, mediaId, row.updatedAt, row.checksumSha256);
    record.localChecksum = hash;
    state_.storeRecord(std::move(record));
    state_.dropUploadAsNew(options.mediaId);
    state_.dropLocationCheck(options.mediaId);
    budget.consume(file.sizeBytes, false);
    co_return mediaId;
  } catch (...) {
    // Only captured here, because a handler may not contain co_await and several of the outcomes
    // below have to persist the state.
    failure = std::current_exception();
  }

  std::optional<ApiException> api;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    api = error;
  } catch (...) {
  }
  // Anything but an answer from the service, such as ChangedWhileSent, is an ordinary failure of
  // this item.
  if (!api) {
    handleItemFailure(state_, failure);
    co_return std::nullopt;
  }
  if (!run.current()) co_return std::nullopt;
  const std::optional<int> status = api->statusCode();
  // Must come before the other 409 cases, which would take the mismatch for an id conflict. The
  // exception leaves this class uncaught, since it concerns the whole run and not one file.
  if (status == 409 && SyncRepository::isStorageLocationMismatch(*api)) {
    std::optional<StorageKind> kind;
    if (state_.status) kind = state_.status->storage.kind;
    throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::locationMismatch, kind);
  }
  // The service refused an id that was meant to be new; the other 409 cases below concern an id
  // sent without that demand.
  if (status == 409 && options.expectNew) {
    co_return co_await resolveDerivedIdConflict(run, file, budget, options, mediaId, hash, *api, tuning);
  }
  if (status == 409) {
    const auto check = state_.locationChecks().find(options.mediaId);
    const SyncMediaRecord* known = state_.record(options.mediaId);
    // While a location check is repairing, the existing record stays as it is except for the
    // fingerprint, which now matches the file just scanned.
    if (check != state_.locationChecks().end() && check->second.repairing && known != nullptr) {
      SyncMediaRecord::Changes changes;
      changes.fingerprint = file.fingerprint;
      state_.storeRecord(known->copyWith(changes));
      state_.dropLocationCheck(options.mediaId);
    } else {
      // These bytes were not accepted, so the record carries a default time and no checksum. The
      // service's version is queued for direct download only if the refusal holds a live row for
      // this very id with an album.
      state_.storeRecord(recordOf(file, options.mediaId, SyncTime{}, std::nullopt));
      const std::optional<SyncMediaManifestItem> row = conflictEntryOf(*api, with_.now());
      if (row && row->clientMediaId == options.mediaId && !row->deletedAt && row->clientAlbumId &&
          !row->clientAlbumId->empty()) {
        state_.conflictDownloads.insert_or_assign(options.mediaId, DirectDownload{*row, false, 0});
      }
    }
    co_await persistence_.persistState();
    co_return std::nullopt;
  }
  if (SyncRepository::isFileTooLarge(*api)) {
    rememberTooLarge(file);
    co_await persistence_.persistState();
    co_return std::nullopt;
  }
  // Out of storage is a matter for the whole run: it is flagged in the budget and not booked as a
  // failure of this file.
  if (status == 507) {
    budget.quotaRefused = true;
    budget.quotaReached = true;
    co_return std::nullopt;
  }
  handleItemFailure(state_, failure, file.albumId);
  co_return std::nullopt;
}

// Calls send again at most once: the retry sets isFallbackId, so a second conflict ends at the
// check for it below.
Task<std::optional<std::string>> ScannedFileUpload::resolveDerivedIdConflict(
    const RunContext& run, const LocalSyncMediaFile& file, RunBudget& budget, ScannedFileUploadOptions options,
    const std::string& sentId, const std::optional<std::string>& hash, const ApiException& error,
    const SyncTuning& tuning) {
  const std::optional<SyncMediaManifestItem> row = conflictEntryOf(error, with_.now());
  // The service already holds these bytes under the sent id, for instance when a run stopped after
  // completeUpload but before its record was stored. The row is adopted without another transfer.
  if (row && hash && row->clientMediaId == sentId && !row->deletedAt && row->clientAlbumId == file.albumId &&
      row->checksumSha256 == hash) {
    state_.storeRecord(recordOf(file, sentId, row->updatedAt, row->checksumSha256));
    state_.dropUploadAsNew(sentId);
    co_await persistence_.persistState();
    co_return sentId;
  }
  if (options.isFallbackId) {
    // A fallback id is never replaced by a second one.
    handleItemFailure(state_, std::make_exception_ptr(error));
    co_return std::nullopt;
  }
  std::optional<std::string> fallback;
  if (hash) fallback = fallbackSyncMediaId(file.albumId, file.relativePath, *hash);
  if (!fallback) {
    handleItemFailure(state_, std::make_exception_ptr(error));
    co_return std::nullopt;
  }
  options.mediaId = *fallback;
  options.expectNew = true;
  options.isFallbackId = true;
  options.knownChecksum = hash;
  const std::optional<std::string> retried = co_await send(run, file, budget, options, *fallback, hash, tuning);
  if (!run.current()) co_return retried;
  // The file is now recorded under the fallback id, so a record under the refused id that still
  // points to the same path is removed; one that belongs to another path stays.
  if (retried && *retried != sentId) {
    const SyncMediaRecord* first = state_.record(sentId);
    if (first != nullptr && first->localPath == file.path) {
      state_.removeRecord(sentId);
      co_await persistence_.persistState();
    }
  }
  co_return retried;
}

}  // namespace lumarex
