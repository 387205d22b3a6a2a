#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "models/trashed_item.hpp"
#include "repositories/trash_repository.hpp"

namespace lumarex {

class AlbumStorageBackend;
class AppBoxOpener;

enum class TrashOutcome { trashed, missing, failed };

struct TrashBatchOutcome {
  std::vector<AlbumMediaItem> trashed;
  std::vector<AlbumMediaItem> missing;
  std::vector<AlbumMediaItem> failed;
};

// A single delete whose file could not be moved or copied into the trash;
// the file stays where it was.
class TrashMoveFailedException : public std::runtime_error {
 public:
  explicit TrashMoveFailedException(std::string path);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The consent step: given the paths of files that were copied into the
// trash but stayed in their albums, deletes what the user allows and
// answers the paths it deleted.
using TrashRemoveWithConsent = std::function<Task<std::set<std::string>>(std::vector<std::string> paths)>;

// The file work of the trash: files move into the private folder "trash"
// of the application support directory under random names, each with a
// record in TrashRepository, and come back, get erased or expire after 30
// days. Moves never replace a file; across file systems they copy, flush
// and check before the source goes. Use from the loop's thread only.
class TrashService {
 public:
  using Progress = std::function<void(std::size_t done, std::size_t total)>;
  // A random version-4 UUID in canonical lower-case form.
  using UuidGenerator = std::function<std::string()>;

  // `trashFolder` must exist. `newUuid` defaults to a random UUID.
  TrashService(AlbumStorageBackend& backend, std::string trashFolder, AppBoxOpener& boxes, const Clock& clock,
               UuidGenerator newUuid = {});
  TrashService(const TrashService&) = delete;
  TrashService& operator=(const TrashService&) = delete;

  // Makes the folder "trash" (0700, parents too) in `supportDirectory` (the
  // application support directory when empty) and a service over it; null
  // when the folder cannot be found or made, so the caller asks again later.
  static Task<std::unique_ptr<TrashService>> open(AlbumStorageBackend& backend, AppBoxOpener& boxes, const Clock& clock,
                                                  std::filesystem::path supportDirectory = {});

  const std::string& folder() const { return folder_; }
  TrashRepository& records() { return records_; }

  // Every record of a file in the trash, newest first.
  Task<std::vector<TrashedItem>> list();
  // trashAll of one item: trashed, else missing, else failed.
  Task<TrashOutcome> trash(AlbumMediaItem item, TrashRemoveWithConsent removeWithConsent = {});
  // Moves each item's file into the trash with a record of its id, path,
  // size and marks (the item's tags and favourite flag). `onProgress` runs
  // after each decided item.
  Task<TrashBatchOutcome> trashAll(std::vector<AlbumMediaItem> items, TrashRemoveWithConsent removeWithConsent = {},
                                   Progress onProgress = {});
  // Puts the file back at its former path (making its folder) and forgets
  // the record; false, changing nothing, when a file has that path now or
  // the record knows no former path, and false with the record forgotten
  // when the trash copy is gone. The trash copy goes only once the restored
  // file is whole.
  Task<bool> restore(TrashedItem record);
  // Erases the file; forgets the record once no file is there. Answers
  // whether it is gone.
  Task<bool> purge(TrashedItem record);
  // Purges every record; answers how many went.
  Task<int> empty();
  // Settles what an interrupted run left (reconcile), then purges the
  // expired records; answers how many went.
  Task<int> purgeExpired();
  // Settles each pending record that no running delete owns: when its file
  // is not in the trash, the record goes (the file never left its album);
  // when the same bytes are still at the former path too, the spare trash
  // copy and the record go; otherwise the record becomes an ordinary one.
  // Then every media file of the trash folder that no record names gets a
  // record of its own (unknown former place, 30 days from now). No file is
  // ever erased for want of a record. Last, staging files that an earlier
  // run left in the trash folder go.
  Task<void> reconcile();

  static constexpr const char* kFolderName = "trash";

 private:
  enum class MoveResult { moved, copyFailed, originalKept };
  Task<MoveResult> moveIntoTrash(std::string source, std::string destination);
  // The record of `item`, pending, written before its file moves to
  // `destination`; none (logged) when it cannot be written.
  Task<std::optional<TrashedItem>> recordPending(const AlbumMediaItem& item, std::string destination);
  // Marks the pending record done: true. When that write fails the file
  // moves back and the record goes (false); when even the move back fails,
  // the file stays in the trash under its pending record (false, logged
  // with where the file is).
  Task<bool> recordOrUndo(TrashedItem record);
  Task<void> dropPending(const TrashedItem& record);
  Task<void> settlePending(TrashedItem record);
  Task<void> adoptStrandedCopies();
  Task<void> discard(std::string path);
  std::string destinationFor(const AlbumMediaItem& item);

  AlbumStorageBackend& backend_;
  std::string folder_;
  TrashRepository records_;
  const Clock& clock_;
  UuidGenerator newUuid_;
  // The ids of the pending records of deletes still running.
  std::set<std::string> inFlight_;
  // Staging files older than this are left from an earlier run (file times
  // are the wall clock's).
  std::chrono::system_clock::time_point madeAt_ = std::chrono::system_clock::now();
};

}  // namespace lumarex
