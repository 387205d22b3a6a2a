/*
 * Gives the push steps their view of a file, as a fingerprint or a cached content hash, and
 * decides how one item's failure affects the run. Fingerprints are text built from path, size and
 * time, so equal inputs compare equal without reading the content. Hashes and failure marks live
 * in the shared engine state, while a change in media-location access is also saved at once.
 */
#include "providers/sync/media_record_steps.hpp"

#include <filesystem>

#include "core/cancelled.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/api/api_exception.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"

namespace lumarex {

// For folder /a/Trip, file /a/Trip/day1/x.jpg, 2048 bytes and a time of 5000.7 ms the result is
// "day1/x.jpg|2048|5000". The path work is purely lexical and does not touch the disk.
std::string fingerprintOf(std::string_view path, const std::optional<std::string>& albumFolder, std::int64_t size,
                          SyncTime modified) {
  namespace fs = std::filesystem;
  const fs::path file{std::string(path)};
  std::string relative = file.filename().string();
  if (albumFolder && !albumFolder->empty()) {
    const fs::path within = file.lexically_relative(fs::path(*albumFolder));
    // A path outside the folder starts with ".." and one that cannot be made relative is empty;
    // both keep the bare file name.
    if (!within.empty() && *within.begin() != "..") relative = within.generic_string();
  }
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(modified).time_since_epoch().count();
  return relative + "|" + std::to_string(size) + "|" + std::to_string(millis);
}

Task<std::optional<std::string>> MediaRecordSteps::contentHash(const LocalSyncMediaFile& file) {
  // The fingerprint is part of the key, so a file that changed under the same path is hashed
  // again.
  std::string key = file.path + "|" + file.fingerprint;
  if (auto found = state_.contentHashCache.find(key); found != state_.contentHashCache.end()) co_return found->second;
  std::optional<std::string> hash = co_await with_.fileAccess.sha256Hex(file.path);
  state_.contentHashCache.insert_or_assign(std::move(key), hash);
  co_return hash;
}

Task<std::optional<std::string>> MediaRecordSteps::fingerprintForPath(std::string path, std::string albumId) {
  const std::optional<LocalSyncFileStat> info = co_await with_.fileAccess.stat(path);
  if (!info) co_return std::nullopt;
  std::optional<std::string> folder;
  // An album that is not known here leaves the folder empty, and the fingerprint falls back to the
  // bare name.
  if (auto album = state_.albumsById.find(albumId); album != state_.albumsById.end()) {
    folder = album->second.directoryPath;
  }
  co_return fingerprintOf(path, folder, info->size, info->modified);
}

Task<bool> MediaRecordSteps::locationAccessHeld() {
  try {
    co_return co_await with_.hasMediaLocationAccess();
  } catch (const std::exception&) {
    co_return false;
  }
}

Task<bool> MediaRecordSteps::checkMediaLocationAccess() {
  bool held = true;
  try {
    held = co_await with_.hasMediaLocationAccess();
  } catch (const std::exception&) {
    // The opposite of locationAccessHeld: an error here must not mark access as missing, which
    // would later redact every local fingerprint.
    held = true;
  }
  if (!held) {
    // Saved only on the change from held to missing, not at each check.
    if (!state_.mediaLocationAccessMissing) {
      state_.mediaLocationAccessMissing = true;
      co_await persistence_.persistState();
    }
    co_return false;
  }
  if (state_.mediaLocationAccessMissing) {
    // Changed copies are collected first, because storing records while walking them would alter
    // the container under the loop.
    std::vector<SyncMediaRecord> redacted;
    for (const auto& [id, record] : state_.mediaRecords()) {
      // The pending-upload mark is kept, since overwriting it would lose the fact that the file
      // still has to be sent.
      if (record.origin != SyncMediaOrigin::local || record.fingerprint == kPendingUploadFingerprint) continue;
      SyncMediaRecord::Changes changes;
      changes.fingerprint = std::string(kLocationRedactedFingerprint);
      redacted.push_back(record.copyWith(changes));
    }
    for (SyncMediaRecord& record : redacted) state_.storeRecord(std::move(record));
    state_.mediaLocationAccessMissing = false;
    state_.localLibraryDirty = true;
    co_await persistence_.persistState();
  }
  co_return true;
}

namespace {

// Needs a 422 with at least one message under the field "storage"; any other 422 counts as an
// ordinary item failure.
bool blocksForStorage(const ApiException& error) {
  if (error.statusCode() != 422) return false;
  for (const auto& [field, messages] : error.fieldErrors()) {
    if (field == "storage" && !messages.empty()) return true;
  }
  return false;
}

// The type checks come before the read because the payload may be absent, not an object, or hold a
// code that is not a string.
bool isViewOnlyRefusal(const ApiException& error) {
  const auto& payload = error.payload();
  if (!payload || !payload->is_object()) return false;
  const auto code = payload->find("code");
  return code != payload->end() && code->is_string() && code->get<std::string>() == "album_view_only";
}

}  // namespace

// Rethrows the stored exception so the handlers can sort it by type; `error` must not be null. A
// bare throw in a handler leaves the function and is not caught by the later ones.
void handleItemFailure(SyncEngineState& state, std::exception_ptr error, const std::optional<std::string>& albumId) {
  try {
    std::rethrow_exception(error);
  } catch (const DeviceStorageUnavailableException&) {
    throw;
  } catch (const Cancelled&) {
    // A stopped run: nothing failed.
    throw;
  } catch (const ApiException& failure) {
    // Tested before the status codes, so a view-only refusal sent as a 403 fails one album instead
    // of ending the run. It still counts as an item failure below.
    if (isViewOnlyRefusal(failure)) {
      if (albumId) state.failedAlbumsInRun.insert(*albumId);
    } else if (blocksForStorage(failure)) {
      state.uploadsBlockedByStorage = true;
      state.uploadsWaitingForStorage = true;
      // Returns before the count: a storage refusal blocks uploads but is no item failure.
      return;
    } else if (const auto status = failure.statusCode();
               status && (*status == 401 || *status == 403 || *status == 429 || *status == 507)) {
      throw;
    }
    state.itemFailuresInRun += 1;
  } catch (...) {
    state.itemFailuresInRun += 1;
  }
}

}  // namespace lumarex
