/*
 * Decides where a downloaded staging file ends up: over the recorded copy, as a new file in the
 * album, or nowhere if a matching file is already there to adopt. The recorded copy is overwritten
 * or removed only if it still matches its record; a local edit is kept and gets a record of its
 * own. The caller stores the record for the returned path and removes the staging file. Path
 * mappings in the engine state tell which files already belong to a record, so they are dropped
 * when a record loses its file.
 */
#include "providers/sync/download_placement.hpp"

#include <algorithm>
#include <filesystem>

#include "core/log.hpp"
#include "media/library/file_name_fitting.hpp"
#include "models/sync/syncable_file_name.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string baseNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

bool nonEmpty(const std::optional<std::string>& text) {
  return text.has_value() && !text->empty();
}

}  // namespace

// A file placed under a name the scan never lists looks deleted to the next
// push, which would then delete the item on the service and every device.
bool DownloadPlacement::wouldBeListed(const std::string& fileName) const {
  // The test is put to the sanitized and fitted name, as either step can alter what the scan would
  // see.
  const SplitFileName name = splitFileName(with_.albumRepository.sanitizeFileName(fileName));
  return scanWouldList(fittedFileName(name.base, name.extension));
}

// Allows a folder to be created only for a known album without media records, and only if the
// repository agrees. An error counts as a refusal.
Task<bool> DownloadPlacement::mayMakeAlbumFolder(std::string albumId) {
  const auto album = state_.albumsById.find(albumId);
  if (album == state_.albumsById.end()) co_return false;
  const bool holdsMedia =
      std::ranges::any_of(state_.mediaRecords(), [&](const auto& entry) { return entry.second.albumId == albumId; });
  if (holdsMedia) co_return false;
  try {
    co_return co_await with_.albumRepository.albumFolderMayBeMadeAgain(album->second);
  } catch (...) {
    log::debug("Album folder check failed: " + log::describe(std::current_exception()));
    co_return false;
  }
}

// Looks for a file already in the album that can stand in for the download, with the cheap checks
// first: path, size, quick hash, and the full hash only if similar files make the choice unclear.
Task<std::optional<std::string>> DownloadPlacement::adoptExistingCopy(std::optional<std::string> checksum,
                                                                      std::string albumId, std::string fileName,
                                                                      std::int64_t sizeBytes, std::string stagingPath) {
  const std::optional<std::string> found =
      co_await with_.albumRepository.existingFilePathInAlbum(std::move(albumId), std::move(fileName));
  // A path in the index belongs to a record already, and two records must not share one file.
  if (!found || state_.pathIndex().contains(*found)) co_return std::nullopt;
  const auto stat = co_await with_.fileAccess.stat(*found);
  if (!stat || stat->size != sizeBytes) co_return std::nullopt;
  // Same name and size is not the same photo: compare the bytes' ends.
  const auto localQuick = co_await with_.fileAccess.quickHashHex(*found);
  const auto downloadedQuick = co_await with_.fileAccess.quickHashHex(stagingPath);
  // Two missing hashes would compare as equal, hence the separate test for the local one.
  if (!localQuick || localQuick != downloadedQuick) co_return std::nullopt;

  const SplitFileName name = splitFileName(baseNameOf(*found));
  const std::string folder = folderOf(*found);
  bool ambiguous = false;
  // For IMG.jpg this looks at "IMG (2).jpg" to "IMG (4).jpg". One of the same size means there may
  // be several near-identical copies, and the quick hash no longer settles which one this is.
  for (int number = 2; number <= 4 && !ambiguous; ++number) {
    const std::string sibling =
        (std::filesystem::path(folder) / (name.base + " (" + std::to_string(number) + ")" + name.extension)).string();
    const auto siblingStat = co_await with_.fileAccess.stat(sibling);
    ambiguous = siblingStat && siblingStat->size == sizeBytes;
  }
  if (!ambiguous) co_return found;
  // Without a checksum the doubt cannot be resolved, so nothing is adopted and the caller places a
  // separate copy.
  if (!nonEmpty(checksum)) co_return std::nullopt;
  const auto sum = co_await with_.fileAccess.sha256Hex(*found);
  if (sum != checksum) co_return std::nullopt;
  co_return found;
}

// Adoption is tried first so that a file already present does not get a duplicate beside it. The
// returned path is therefore either the adopted file or a fresh copy.
Task<std::string> DownloadPlacement::placeAsNew(const SyncMediaManifestItem& item, const std::string& albumId,
                                                const std::string& stagingPath) {
  if (auto adopted =
          co_await adoptExistingCopy(item.checksumSha256, albumId, item.originalFilename, item.sizeBytes, stagingPath))
    co_return *adopted;
  const bool mayMakeFolder = co_await mayMakeAlbumFolder(albumId);
  co_return co_await with_.albumRepository.copyFileIntoAlbum(item.updatedAt, albumId, mayMakeFolder,
                                                             item.originalFilename, stagingPath);
}

Task<bool> DownloadPlacement::localCopyUnchanged(const SyncMediaRecord& record, const std::string& albumId) {
  const auto fingerprint = co_await fingerprintForPath(with_.fileAccess, state_.albumsById, record.localPath, albumId);
  // Where a checksum is known the content decides: a file with a new modification time but the
  // same bytes is unchanged. Without one, only the fingerprint can tell. A file that cannot be
  // hashed counts as changed and is thus kept.
  if (!nonEmpty(record.checksumSha256)) co_return fingerprint == record.fingerprint;
  const auto sum = co_await with_.fileAccess.sha256Hex(record.localPath);
  co_return sum == record.checksumSha256;
}

Task<DownloadPlacement::Replace> DownloadPlacement::replaceUnderLock(const SyncMediaRecord& record,
                                                                     const std::string& stagingPath,
                                                                     const LocalSyncFileStat& seen) {
  // In-place edits write under the same lock, so the file cannot change
  // between this look and the replace, nor share the replace's sibling.
  co_return co_await with_.albumRepository.withDirectoryLock(
      folderOf(record.localPath), [this, &record, &stagingPath, &seen]() -> Task<Replace> {
        const auto now = co_await with_.fileAccess.stat(record.localPath);
        // A file that has vanished is reported as changed too, which sends the caller to the path
        // that does not overwrite.
        if (!now || *now != seen) co_return Replace::changed;
        co_await with_.albumRepository.replaceLocalFile(stagingPath, record.localPath);
        co_return Replace::done;
      });
}

Task<std::optional<std::string>> DownloadPlacement::placeDownloadedFile(const RunContext& run,
                                                                        const SyncMediaManifestItem& item,
                                                                        std::optional<SyncMediaRecord> existing,
                                                                        std::string albumId, std::string stagingPath) {
  if (!wouldBeListed(item.originalFilename)) {
    // The row is set aside with its reason, and its owed download is settled so that it is not
    // fetched again and again for a name that cannot be used.
    state_.putExcludedRow(item.clientMediaId, ExcludedRow{.albumId = item.clientAlbumId.value_or(albumId),
                                                          .reason = ExcludedReason::unlistableName,
                                                          .item = item});
    state_.settleOwedDownload(item.clientMediaId);
    co_return std::nullopt;
  }
  if (!existing) co_return co_await placeAsNew(item, albumId, stagingPath);

  const SyncMediaRecord record = *existing;
  // Seen before any hashing, so that an edit during a slow hash shows.
  const auto seen = co_await with_.fileAccess.stat(record.localPath);
  if (!seen) {
    // The mapping goes first; otherwise the index would still count the old path as taken while
    // the new place is being chosen.
    state_.forgetPathMapping(record);
    co_return co_await placeAsNew(item, albumId, stagingPath);
  }
  const bool unchanged = co_await localCopyUnchanged(record, record.albumId);
  if (unchanged) {
    // A file created here keeps its own name and album even if the row's differ. A downloaded file
    // is overwritten in place only if its album and its name still fit the row; after a rename or
    // a move it is placed anew.
    const bool inPlace = record.origin == SyncMediaOrigin::local ||
                         (record.albumId == albumId &&
                          with_.albumRepository.holdsSyncedFileName(record.localPath, item.originalFilename));
    if (inPlace) {
      // If the file changed in the meantime, the code falls through to the case of a local edit
      // below, and the edit is not overwritten.
      if (co_await replaceUnderLock(record, stagingPath, *seen) == Replace::done) co_return record.localPath;
    } else {
      const std::string placed = co_await placeAsNew(item, albumId, stagingPath);
      // The old file is deleted only after the new one is in place, so a failed copy leaves the
      // old one standing. The comparison keeps the delete away from the file just returned.
      if (placed != record.localPath) co_await with_.albumRepository.deleteLocalFile(record.localPath);
      state_.forgetPathMapping(record);
      co_return placed;
    }
  }

  // Changed here since the last sync: the download lands beside the local
  // file, which stays as new local media for the next push.
  const std::string placed = co_await placeAsNew(item, albumId, stagingPath);
  if (run.current()) {
    SyncMediaRecord kept;
    // The edited file needs an id of its own, since the caller stores the item's id with the
    // downloaded copy. The epoch as remote time marks the record as an upload placeholder, which
    // owedSettled does not accept as a finished download.
    kept.clientMediaId = with_.newUuid();
    kept.albumId = record.albumId;
    kept.localPath = record.localPath;
    kept.fingerprint = std::string(kPendingUploadFingerprint);
    kept.remoteUpdatedAt = SyncTime{};
    kept.origin = SyncMediaOrigin::local;
    state_.storeRecord(std::move(kept));
  }
  co_return placed;
}

}  // namespace lumarex
