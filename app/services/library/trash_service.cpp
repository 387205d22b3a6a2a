#include "services/library/trash_service.hpp"

#include <glib.h>

#include "common/instance/app_preferences.hpp"
#include "common/library/file_extensions.hpp"
#include "common/library/media_paths.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "repositories/album_storage_backend.hpp"

namespace lumarex {
namespace {

std::string randomUuid() {
  gchar* uuid = g_uuid_string_random();
  std::string text(uuid);
  g_free(uuid);
  return text;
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
  return records_.all();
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

Task<bool> TrashService::recordOrUndo(const AlbumMediaItem& item, std::string destination) {
  try {
    TrashedItem record;
    record.id = co_await records_.freeRecordId(item.id);
    record.albumId = item.albumId;
    record.originalPath = item.path;
    record.trashedPath = destination;
    record.fileName = item.fileName;
    record.sizeBytes = item.sizeBytes;
    record.deletedAt = localtime::fromClock(clock_.now());
    record.itemId = item.id;
    record.tags = item.tags;
    record.isFavorite = item.isFavorite;
    co_await records_.record(std::move(record));
    co_return true;
  } catch (...) {
    log::failure("Trash: cannot record " + item.path, std::current_exception());
  }
  bool movedBack = false;
  try {
    co_await backend_.moveFileWithoutReplacing(destination, item.path);
    movedBack = true;
  } catch (...) {
  }
  // A file that cannot go back stays in the trash as a stranded copy, which
  // a later expiry run erases.
  co_return !movedBack;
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
  std::vector<std::pair<AlbumMediaItem, std::string>> kept;
  for (auto& item : items) {
    if (!co_await backend_.fileExists(item.path)) {
      outcome.missing.push_back(std::move(item));
      decided();
      continue;
    }
    std::string destination = destinationFor(item);
    switch (co_await moveIntoTrash(item.path, destination)) {
      case MoveResult::moved:
        if (co_await recordOrUndo(item, destination)) {
          outcome.trashed.push_back(std::move(item));
        } else {
          outcome.failed.push_back(std::move(item));
        }
        break;
      case MoveResult::copyFailed:
        outcome.failed.push_back(std::move(item));
        break;
      case MoveResult::originalKept:
        kept.emplace_back(std::move(item), std::move(destination));
        continue;
    }
    decided();
  }
  if (kept.empty()) co_return outcome;

  std::set<std::string> removed;
  if (removeWithConsent) {
    std::vector<std::string> paths;
    for (const auto& [item, destination] : kept) paths.push_back(item.path);
    try {
      removed = co_await removeWithConsent(std::move(paths));
    } catch (...) {
      log::failure("Trash: the consent step failed", std::current_exception());
    }
  }
  for (auto& [item, destination] : kept) {
    const bool gone = removed.contains(item.path) && !co_await backend_.fileExists(item.path);
    if (gone && co_await recordOrUndo(item, destination)) {
      outcome.trashed.push_back(std::move(item));
    } else {
      if (!gone) co_await discard(destination);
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
  for (auto& record : co_await records_.all()) {
    if (co_await purge(std::move(record))) ++purged;
  }
  co_return purged;
}

Task<int> TrashService::purgeExpired() {
  int purged = 0;
  for (auto& record : co_await records_.expired()) {
    if (co_await purge(std::move(record))) ++purged;
  }
  co_await purgeStrandedCopies(clock_.now());
  co_return purged;
}

Task<void> TrashService::purgeStrandedCopies(Clock::WallTime now) {
  std::set<std::string> recorded;
  for (const auto& record : co_await records_.all()) recorded.insert(normalizePath(record.trashedPath));
  std::vector<AlbumMediaItem> files;
  try {
    files = co_await backend_.listMediaItems("", folder_);
  } catch (...) {
    log::failure("Trash: cannot list the trash folder", std::current_exception());
    co_return;
  }
  const auto cutoff = localtime::fromClock(now - std::chrono::hours(24));
  for (const auto& file : files) {
    if (recorded.contains(normalizePath(file.path))) continue;
    if (file.modifiedAt <= cutoff) co_await discard(file.path);
  }
}

Task<void> TrashService::discard(std::string path) {
  try {
    if (co_await backend_.fileExists(path)) co_await backend_.deleteFile(path);
  } catch (...) {
  }
}

}  // namespace lumarex
