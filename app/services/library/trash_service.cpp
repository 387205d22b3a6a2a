#include "services/library/trash_service.hpp"

#include <fstream>

#include "core/files.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/random_uuid.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/stale_staging_files.hpp"
#include "storage/instance/app_preferences.hpp"

namespace lumarex {
namespace {

// Whether the two files hold the same bytes (false when either cannot be
// read). Runs on a worker.
bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) return false;
  constexpr std::size_t kChunk = 1 << 16;
  std::string left(kChunk, '\0');
  std::string right(kChunk, '\0');
  while (true) {
    first.read(left.data(), kChunk);
    second.read(right.data(), kChunk);
    const auto got = first.gcount();
    if (got != second.gcount()) return false;
    if (got == 0) return first.eof() && second.eof();
    if (std::char_traits<char>::compare(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TrashMoveFailedException::TrashMoveFailedException(std::string path)
    : std::runtime_error("TrashMoveFailedException: " + path +
                         " could not be moved to the trash and was left where it is."),
      path_(std::move(path)) {}

TrashService::TrashService(AlbumStorageBackend& backend, std::string trashFolder, AppBoxOpener& boxes,
                           const Clock& clock, UuidGenerator newUuid)
    : backend_(backend),
      folder_(std::move(trashFolder)),
      records_(boxes, clock),
      clock_(clock),
      newUuid_(newUuid ? std::move(newUuid) : UuidGenerator(randomUuid)) {}

Task<std::unique_ptr<TrashService>> TrashService::open(AlbumStorageBackend& backend, AppBoxOpener& boxes,
                                                       const Clock& clock, std::filesystem::path supportDirectory) {
  std::optional<std::string> folder;
  try {
    folder = co_await onWorker(Lane::io, [supportDirectory = std::move(supportDirectory)] {
      const auto support = supportDirectory.empty() ? applicationSupportDirectory() : supportDirectory;
      const auto trash = support / kFolderName;
      files::ensurePrivateDirectory(trash);
      return trash.string();
    });
  } catch (...) {
    log::failure("Trash: no trash folder", std::current_exception());
  }
  if (!folder) co_return nullptr;
  co_return std::make_unique<TrashService>(backend, std::move(*folder), boxes, clock);
}

Task<std::vector<TrashedItem>> TrashService::list() {
  auto records = co_await records_.all();
  std::erase_if(records, [](const TrashedItem& record) { return record.pending; });
  co_return records;
}

std::string TrashService::destinationFor(const AlbumMediaItem& item) {
  return folder_ + "/" + newUuid_() + pathExtension(item.fileName).value_or("");
}

Task<TrashService::MoveResult> TrashService::moveIntoTrash(std::string source, std::string destination) {
  // Never replaces a file; across file systems the copy is flushed and
  // checked before the source is deleted.
  bool moved = false;
  try {
    co_await backend_.moveFileWithoutReplacing(source, destination);
    moved = true;
  } catch (...) {
  }
  if (moved) co_return MoveResult::moved;

  bool copied = false;
  try {
    co_await backend_.copyFile(destination, source, std::nullopt);
    const auto sourceLength = co_await backend_.fileLength(source);
    const auto copyLength = co_await backend_.fileLength(destination);
    copied = copyLength.has_value() && copyLength == sourceLength;
  } catch (...) {
  }
  if (!copied) {
    co_await discard(destination);
    co_return MoveResult::copyFailed;
  }
  bool deleted = false;
  try {
    co_await backend_.deleteFile(source);
    deleted = !co_await backend_.fileExists(source);
  } catch (...) {
  }
  co_return deleted ? MoveResult::moved : MoveResult::originalKept;
}

Task<std::optional<TrashedItem>> TrashService::recordPending(const AlbumMediaItem& item, std::string destination) {
  try {
    TrashedItem record;
    record.id = co_await records_.freeRecordId(item.id);
    record.albumId = item.albumId;
    record.originalPath = item.path;
    record.trashedPath = std::move(destination);
    record.fileName = item.fileName;
    record.sizeBytes = item.sizeBytes;
    record.deletedAt = localtime::fromClock(clock_.now());
    record.itemId = item.id;
    record.tags = item.tags;
    record.isFavorite = item.isFavorite;
    record.pending = true;
    inFlight_.insert(record.id);
    try {
      co_await records_.record(record);
    } catch (...) {
      inFlight_.erase(record.id);
      throw;
    }
    co_return record;
  } catch (...) {
    log::failure("Trash: cannot record " + item.path + "; it stays in its album", std::current_exception());
  }
  co_return std::nullopt;
}

Task<void> TrashService::dropPending(const TrashedItem& record) {
  inFlight_.erase(record.id);
  try {
    co_await records_.forget(record.id);
  } catch (...) {
    // Left pending: the next reconcile finds no file in the trash and drops it.
    log::failure("Trash: cannot drop the record of " + record.originalPath, std::current_exception());
  }
}

Task<bool> TrashService::recordOrUndo(TrashedItem record) {
  std::exception_ptr failure;
  try {
    TrashedItem done = record;
    done.pending = false;
    co_await records_.record(std::move(done));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    inFlight_.erase(record.id);
    co_return true;
  }
  log::failure("Trash: cannot record " + record.originalPath, failure);
  bool movedBack = false;
  try {
    co_await backend_.moveFileWithoutReplacing(record.trashedPath, record.originalPath);
    movedBack = true;
  } catch (...) {
  }
  if (movedBack) {
    co_await dropPending(record);
    co_return false;
  }
  // The file stays in the trash under its pending record, which the next
  // reconcile turns into an ordinary one; the delete is reported as failed.
  inFlight_.erase(record.id);
  log::warning("Trash: " + record.originalPath + " could not go back and is in the trash at " + record.trashedPath);
  co_return false;
}

Task<TrashBatchOutcome> TrashService::trashAll(std::vector<AlbumMediaItem> items,
                                               TrashRemoveWithConsent removeWithConsent, Progress onProgress) {
  TrashBatchOutcome outcome;
  const std::size_t total = items.size();
  std::size_t done = 0;
  auto decided = [&] {
    ++done;
    if (onProgress) onProgress(done, total);
  };
  std::vector<std::pair<AlbumMediaItem, TrashedItem>> kept;
  for (auto& item : items) {
    if (!co_await backend_.fileExists(item.path)) {
      outcome.missing.push_back(std::move(item));
      decided();
      continue;
    }
    // The record is written, pending, before the file moves, so that a
    // crash at any point leaves a record of where the file went.
    auto pending = co_await recordPending(item, destinationFor(item));
    if (!pending) {
      outcome.failed.push_back(std::move(item));
      decided();
      continue;
    }
    switch (co_await moveIntoTrash(item.path, pending->trashedPath)) {
      case MoveResult::moved:
        if (co_await recordOrUndo(*pending)) {
          outcome.trashed.push_back(std::move(item));
        } else {
          outcome.failed.push_back(std::move(item));
        }
        break;
      case MoveResult::copyFailed:
        co_await dropPending(*pending);
        outcome.failed.push_back(std::move(item));
        break;
      case MoveResult::originalKept:
        kept.emplace_back(std::move(item), std::move(*pending));
        continue;
    }
    decided();
  }
  if (kept.empty()) co_return outcome;

  std::set<std::string> removed;
  if (removeWithConsent) {
    std::vector<std::string> paths;
    for (const auto& [item, record] : kept) paths.push_back(item.path);
    try {
      removed = co_await removeWithConsent(std::move(paths));
    } catch (...) {
      log::failure("Trash: the consent step failed", std::current_exception());
    }
  }
  for (auto& [item, record] : kept) {
    const bool gone = removed.contains(item.path) && !co_await backend_.fileExists(item.path);
    if (gone && co_await recordOrUndo(record)) {
      outcome.trashed.push_back(std::move(item));
    } else {
      if (!gone) {
        co_await discard(record.trashedPath);
        co_await dropPending(record);
      }
      outcome.failed.push_back(std::move(item));
    }
    decided();
  }
  co_return outcome;
}

Task<TrashOutcome> TrashService::trash(AlbumMediaItem item, TrashRemoveWithConsent removeWithConsent) {
  std::vector<AlbumMediaItem> items;
  items.push_back(std::move(item));
  const auto outcome = co_await trashAll(std::move(items), std::move(removeWithConsent));
  if (!outcome.trashed.empty()) co_return TrashOutcome::trashed;
  if (!outcome.missing.empty()) co_return TrashOutcome::missing;
  co_return TrashOutcome::failed;
}

Task<bool> TrashService::restore(TrashedItem record) {
  // A file found in the trash without a record has no known former place.
  if (record.originalPath.empty()) co_return false;
  if (!co_await backend_.fileExists(record.trashedPath)) {
    co_await records_.forget(record.id);
    co_return false;
  }
  if (co_await backend_.fileExists(record.originalPath)) co_return false;
  co_await backend_.ensureDirectory(parentFolder(record.originalPath));
  // The move never replaces a file and, across file systems, deletes the
  // trash copy only once the restored file is flushed and checked.
  bool moved = false;
  try {
    co_await backend_.moveFileWithoutReplacing(record.trashedPath, record.originalPath);
    moved = true;
  } catch (...) {
  }
  if (!moved) {
    // A file that took the former path meanwhile wins.
    if (co_await backend_.fileExists(record.originalPath)) co_return false;
    // The copy is made whole beside the target first, then put in place
    // without replacing anything; only then does the trash copy go.
    const std::string staging = backend_.copyStagingPathFor(record.originalPath);
    std::exception_ptr error;
    try {
      co_await backend_.copyFile(staging, record.trashedPath, std::nullopt);
      co_await backend_.moveFileWithoutReplacing(staging, record.originalPath);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      co_await discard(staging);
      std::rethrow_exception(error);
    }
    co_await discard(record.trashedPath);
  }
  co_await records_.forget(record.id);
  co_return true;
}

Task<bool> TrashService::purge(TrashedItem record) {
  try {
    if (co_await backend_.fileExists(record.trashedPath)) co_await backend_.deleteFile(record.trashedPath);
  } catch (...) {
  }
  bool gone = false;
  try {
    gone = !co_await backend_.fileExists(record.trashedPath);
  } catch (...) {
  }
  if (gone) co_await records_.forget(record.id);
  co_return gone;
}

Task<int> TrashService::empty() {
  int purged = 0;
  for (auto& record : co_await list()) {
    if (co_await purge(std::move(record))) ++purged;
  }
  co_return purged;
}

Task<int> TrashService::purgeExpired() {
  co_await reconcile();
  int purged = 0;
  for (auto& record : co_await records_.expired()) {
    if (record.pending) continue;
    if (co_await purge(std::move(record))) ++purged;
  }
  co_return purged;
}

Task<void> TrashService::reconcile() {
  std::vector<TrashedItem> records;
  try {
    records = co_await records_.all();
  } catch (...) {
    log::failure("Trash: cannot read the records", std::current_exception());
    co_return;
  }
  for (auto& record : records) {
    if (inFlight_.contains(record.id)) continue;
    if (!record.pending) {
      // A record whose file left the trash (a restore cut short before it
      // forgot the record) names nothing.
      try {
        if (!co_await backend_.fileExists(record.trashedPath)) co_await records_.forget(record.id);
      } catch (...) {
        log::failure("Trash: cannot check a record", std::current_exception());
      }
      continue;
    }
    try {
      co_await settlePending(std::move(record));
    } catch (...) {
      log::failure("Trash: cannot settle an interrupted delete", std::current_exception());
    }
  }
  co_await adoptStrandedCopies();
  // Copies into the trash and restores from it that a crash cut short.
  co_await sweepPlatformStaleCopyFiles({folder_}, madeAt_);
}

Task<void> TrashService::settlePending(TrashedItem record) {
  const bool inTrash = co_await backend_.fileExists(record.trashedPath);
  if (!inTrash) {
    // The file never moved (or moved back): it is where it was.
    co_await records_.forget(record.id);
    co_return;
  }
  if (co_await backend_.fileExists(record.originalPath)) {
    // Both exist: a copy whose source was not yet deleted. Only the same
    // bytes at the former path make the trash copy a spare one; anything
    // else there is another file, and the trashed one stays in the trash.
    const bool same =
        co_await onWorker(Lane::io, [a = record.trashedPath, b = record.originalPath] { return sameBytes(a, b); });
    if (same) {
      co_await discard(record.trashedPath);
      if (!co_await backend_.fileExists(record.trashedPath)) co_await records_.forget(record.id);
      co_return;
    }
  }
  record.pending = false;
  co_await records_.record(std::move(record));
}

Task<void> TrashService::adoptStrandedCopies() {
  std::vector<AlbumMediaItem> files;
  std::set<std::string> recorded;
  try {
    files = co_await backend_.listMediaItems("", folder_);
    // Read after the listing: a delete running meanwhile wrote its record
    // (pending) before its file moved in, so every listed file of one is
    // named here.
    for (const auto& record : co_await records_.all()) recorded.insert(normalizePath(record.trashedPath));
  } catch (...) {
    log::failure("Trash: cannot list the trash folder", std::current_exception());
    co_return;
  }
  for (const auto& file : files) {
    if (recorded.contains(normalizePath(file.path))) continue;
    // Never erased on its own age: it is kept as a trashed item of unknown
    // origin, listed like the others, whose 30 days start now.
    TrashedItem record;
    record.id = fileNameOf(file.path);
    record.trashedPath = file.path;
    record.fileName = record.id;
    record.itemId = record.id;
    record.sizeBytes = file.sizeBytes;
    record.deletedAt = localtime::fromClock(clock_.now());
    try {
      if (co_await records_.find(record.id)) record.id = co_await records_.freeRecordId(record.id);
      log::message("Trash: keeps " + file.path + ", found without a record");
      co_await records_.record(std::move(record));
    } catch (...) {
      log::failure("Trash: cannot record " + file.path, std::current_exception());
    }
  }
}

Task<void> TrashService::discard(std::string path) {
  try {
    if (co_await backend_.fileExists(path)) co_await backend_.deleteFile(path);
  } catch (...) {
  }
}

}  // namespace lumarex
