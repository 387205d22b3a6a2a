/*
 * Downloads one item into a temporary file, verifies it, hands it to the placement and stores the
 * resulting record in the engine state. The steps depend on each other: the checksum is compared
 * before the file may enter an album, and the record is written only once the final path is known.
 * Errors are caught in downloadManifestItem, which removes the temporary file first and then sorts
 * the failure. The run is checked after the long waits, so a stopped run stores no record.
 */
#include "providers/sync/download_item.hpp"

#include <chrono>

#include "core/async.hpp"
#include "core/log.hpp"
#include "models/sync/sync_tuning.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_crash_point.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

DownloadItem::DownloadItem(SyncEngineState& state, SyncCollaborators& with)
    : stallLimit(with.syncRepository.timeLimits().stall), state_(state), with_(with), placement_(state, with) {}

// Rethrows the error to sort it by type and then reads the JSON payload. A code of
// checksum_mismatch or an integer storageStatus from 400 to 499 is a row fault: 403 is, 503 is
// not, and neither is the text "403". Errors of other types are not.
bool DownloadItem::isRowFault(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& api) {
    if (!api.payload() || !api.payload()->is_object()) return false;
    const auto& payload = *api.payload();
    const auto code = payload.find("code");
    if (code != payload.end() && code->is_string() && code->get<std::string>() == "checksum_mismatch") return true;
    const auto status = payload.find("storageStatus");
    if (status == payload.end() || !status->is_number_integer()) return false;
    const auto value = status->get<std::int64_t>();
    return value >= 400 && value <= 499;
  } catch (...) {
    return false;
  }
}

Task<void> DownloadItem::dropStaging(const std::string& path) {
  try {
    co_await with_.fileAccess.deleteFileIfExists(path);
  } catch (...) {
    log::debug("Staging file not removed: " + log::describe(std::current_exception()));
  }
}

Task<std::optional<std::string>> DownloadItem::fetchAndPlace(const RunContext& run, const SyncMediaManifestItem& item,
                                                             const std::optional<SyncMediaRecord>& existing,
                                                             SyncDownloadTarget target, const std::string& staging,
                                                             const SyncTuning& tuning) {
  SyncTransferLimits limits;
  limits.bytesPerSecond = tuning.transferRate;
  limits.stallLimit = stallLimit;
  std::optional<std::string> sum = co_await with_.syncRepository.downloadToFile(
      static_cast<std::uint64_t>(std::max<std::int64_t>(item.sizeBytes, 0)), limits, std::move(target), staging);
  if (!run.current()) co_return std::nullopt;
  if (item.checksumSha256 && !item.checksumSha256->empty()) {
    // A signed-URL download hashed the bytes as it wrote them; other
    // transports leave the staging file to be read once more.
    if (!sum) {
      sum = co_await with_.fileAccess.sha256Hex(staging, run.stopToken());
      if (!run.current()) co_return std::nullopt;
    }
    // A sum that could not be computed also differs from the expected one and counts as a
    // mismatch. The payload carries the code that isRowFault looks for.
    if (sum != item.checksumSha256)
      throw ApiException("Downloaded media failed checksum verification.", std::nullopt, {},
                         nlohmann::ordered_json{{"code", "checksum_mismatch"}});
  }
  const std::string albumId = item.clientAlbumId.value_or("");
  co_return co_await placement_.placeDownloadedFile(run, item, existing, albumId, staging);
}

Task<bool> DownloadItem::downloadManifestItem(const RunContext& run, const SyncMediaManifestItem& item,
                                              SyncDownloadTarget target, LibraryChanges& changes,
                                              const SyncTuning& tuning) {
  std::optional<SyncMediaRecord> existing;
  // Copied, because a pointer into the state could go stale during the waits below.
  if (const SyncMediaRecord* record = state_.record(item.clientMediaId)) existing = *record;
  // C++ does not allow co_await inside a catch block, so the exception is kept here and handled
  // after the staging file has been dropped.
  std::exception_ptr failure;
  std::string staging;
  std::optional<std::string> placed;
  try {
    staging = co_await with_.fileAccess.createTempFilePath(item.originalFilename);
    placed = co_await fetchAndPlace(run, item, existing, std::move(target), staging, tuning);
  } catch (...) {
    failure = std::current_exception();
  }
  // The path is still empty if creating it was what failed.
  if (!staging.empty()) co_await dropStaging(staging);

  if (failure) {
    state_.lastDownloadFailureWasRowFault = isRowFault(failure);
    if (!run.current()) co_return false;
    try {
      std::rethrow_exception(failure);
    } catch (const DeviceStorageUnavailableException&) {
      // With the device storage unavailable the row itself is not at fault, so it returns to the
      // front of the queue, before handleItemFailure sees the error.
      state_.pullQueue.insert(state_.pullQueue.begin(), item);
    } catch (...) {
    }
    handleItemFailure(state_, failure);
    co_await yieldToLoop();
    co_return false;
  }
  // No path without an exception means that the placement refused the row or the run stopped;
  // neither is counted as a failure.
  if (!placed || !run.current()) co_return false;
  syncCrashPoint("after-place");

  const std::string albumId = item.clientAlbumId.value_or("");
  const auto fingerprint = co_await fingerprintForPath(with_.fileAccess, state_.albumsById, *placed, albumId);
  if (!run.current()) co_return false;
  SyncMediaRecord record;
  record.clientMediaId = item.clientMediaId;
  record.albumId = albumId;
  record.localPath = *placed;
  // If the placed file gives no fingerprint, one is made from the row's time in milliseconds: 1.5
  // seconds after the epoch gives "remote:1500".
  record.fingerprint = fingerprint.value_or(
      "remote:" +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(item.updatedAt.time_since_epoch()).count()));
  record.remoteUpdatedAt = item.updatedAt;
  // The origin stays local only if a locally created file was updated at its own path. A copy
  // placed anywhere else counts as remote, which later lets the placement move it when its name or
  // album changes.
  record.origin = existing && existing->origin == SyncMediaOrigin::local && existing->localPath == *placed
                      ? SyncMediaOrigin::local
                      : SyncMediaOrigin::remote;
  record.checksumSha256 = item.checksumSha256;
  state_.storeRecord(std::move(record));
  changes.addAlbum(albumId);
  co_return true;
}

}  // namespace lumarex
