/*
 * Walks album folder trees with POSIX directory calls and turns the media files found into sync
 * records. scanAlbums hands the job to a worker, which runs scanAlbumFoldersNow; that gives each
 * album with a folder path its own AlbumWalk and keeps the walk's files only when it reports a
 * complete listing. Folders below the root are opened relative to their parent's descriptor, so
 * the walk stays in the tree it started in. A stop noticed during the walk gives an empty result,
 * not a partial one.
 */
#include "services/sync/io_local_sync_media_scanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/utf16.hpp"
#include "models/media_kinds.hpp"
#include "models/sync/syncable_file_name.hpp"

namespace lumarex {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Half a microsecond before 1970 is stored as -1 s plus 999,999,500 ns and gives -1 µs, not 0.
localtime::Moment modifiedOf(const struct stat& st) {
  using namespace std::chrono;
  // tv_nsec is never negative, also before 1970, so the sum floors.
  return localtime::Moment(seconds(st.st_mtim.tv_sec) + microseconds(st.st_mtim.tv_nsec / 1000));
}

// One album's walk. `complete` turns false on any error that may have hidden
// a file; the album is then left out whole.
class AlbumWalk {
 public:
  // Keeps a reference to `album`, which must outlive the walk.
  AlbumWalk(const Album& album, std::string root, std::stop_token stop)
      : album_(album), root_(std::move(root)), stop_(std::move(stop)) {}

  // On false, `out` may already hold files found before the error, so the caller must discard it.
  bool run(std::vector<LocalSyncMediaFile>& out) {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!walk(fd, "", out)) return false;
    if (skippedNames_ > 0) {
      log::warning("Sync scan: album " + album_.id + " holds " + std::to_string(skippedNames_) +
                   " media file(s) whose path is not valid UTF-8; they are not synced");
    }
    return true;
  }

 private:
  // Lists the folder open as `fd` (taken over), `prefix` being its path
  // below the album folder ("" or ending in "/").
  bool walk(int fd, const std::string& prefix, std::vector<LocalSyncMediaFile>& out) {
    // On success the stream owns `fd` and closes it; on failure the descriptor is still ours to
    // close.
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
      ::close(fd);
      return false;
    }
    // Borrowed from the stream: valid while `dir` lives, and not to be closed separately.
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
      if (stop_.stop_requested()) return false;
      // readdir gives null both at the end and on an error, and only errno tells them apart. The
      // calls made for the previous entry may have left a value there, so it is cleared each time.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) return errno == 0;
      const std::string_view name = entry->d_name;
      if (name.front() == '.') continue;  // ".", ".." and every hidden entry
      unsigned char type = entry->d_type;
      if (type == DT_DIR) {
        if (!descend(dirFd, name, prefix, out)) return false;
        continue;
      }
      // Some file systems report no type; those entries go on to fstatat, which settles it.
      if (type != DT_REG && type != DT_UNKNOWN) continue;  // links, FIFOs, sockets, devices
      // Saves the stat for names that are not media. An entry of unknown type cannot be dropped
      // here, since it may be a folder.
      if (type == DT_REG && !mediaTypeForPath(name)) continue;
      struct stat st {};
      // A link is reported as itself, so it fails the regular-file test below.
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since it was listed
        return false;
      }
      if (S_ISDIR(st.st_mode)) {
        if (!descend(dirFd, name, prefix, out)) return false;
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      add(prefix + std::string(name), std::string(name), st, out);
    }
  }

  // Each level keeps its folder open until its subtree is done, so nesting depth costs
  // descriptors. With prefix "2021/" and name "05", the files below get the prefix "2021/05/".
  bool descend(int dirFd, std::string_view name, const std::string& prefix, std::vector<LocalSyncMediaFile>& out) {
    const std::string child(name);
    const int fd = ::openat(dirFd, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Other errors, such as a denied permission, may hide files and make the whole album
    // incomplete.
    if (fd < 0) {
      // Gone since it was listed, or replaced by a link (not followed).
      return errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
    }
    return walk(fd, prefix + child + "/", out);
  }

  void add(std::string relativePath, std::string fileName, const struct stat& st,
           std::vector<LocalSyncMediaFile>& out) {
    std::string path = root_ == "/" ? "/" + relativePath : root_ + "/" + relativePath;
    // The full path is tested, root included. Only media names are counted, so the log does not
    // report files that would not have been listed anyway.
    if (!utf16::isValidUtf8(path)) {
      if (mediaTypeForPath(fileName)) ++skippedNames_;
      return;
    }
    // The kind and MIME type are dereferenced below without a check, so every name accepted here
    // must have both.
    if (!scanWouldList(fileName)) return;
    const auto kind = mediaTypeForPath(fileName);
    const auto mime = mimeTypeForPath(fileName);
    LocalSyncMediaFile file;
    file.sizeBytes = static_cast<std::int64_t>(st.st_size);
    file.modifiedAt = modifiedOf(st);
    // Must come before relativePath is moved into the record.
    file.fingerprint = syncFingerprint(relativePath, file.sizeBytes, file.modifiedAt);
    file.path = std::move(path);
    file.relativePath = std::move(relativePath);
    file.fileName = std::move(fileName);
    file.albumId = album_.id;
    file.mediaKind = *kind == AlbumMediaType::video ? "video" : "image";
    file.mimeType = std::string(*mime);
    out.push_back(std::move(file));
  }

  const Album& album_;
  std::string root_;
  std::stop_token stop_;
  int skippedNames_ = 0;
};

// The album folder without trailing separators ("/" stays).
std::string trimmedRoot(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

}  // namespace

std::string syncFingerprint(std::string_view relativePath, std::int64_t sizeBytes, localtime::Moment modifiedAt) {
  using namespace std::chrono;
  // Five seconds and 250,999 µs give 5250, so "a/b.jpg" of 1200 bytes becomes "a/b.jpg|1200|5250".
  // One microsecond before 1970 floors to -1.
  const auto millis = floor<milliseconds>(modifiedAt).time_since_epoch().count();
  std::string text(relativePath);
  text += '|';
  text += std::to_string(sizeBytes);
  text += '|';
  text += std::to_string(millis);
  return text;
}

LocalSyncScanResult scanAlbumFoldersNow(const std::vector<Album>& albums, std::stop_token stop) {
  LocalSyncScanResult result;
  for (const Album& album : albums) {
    if (stop.stop_requested()) return {};
    // An album without a folder is not marked as scanned, so its lack of files is not taken for
    // deletions.
    if (!album.directoryPath || album.directoryPath->empty()) continue;
    std::vector<LocalSyncMediaFile> files;
    AlbumWalk walk(album, trimmedRoot(*album.directoryPath), stop);
    // The partial list goes away with `files`, and the id stays out of scannedAlbumIds.
    if (!walk.run(files)) continue;
    result.files.insert(result.files.end(), std::make_move_iterator(files.begin()),
                        std::make_move_iterator(files.end()));
    result.scannedAlbumIds.insert(album.id);
  }
  // Catches a stop during the last album, after which the loop makes no further check.
  if (stop.stop_requested()) return {};
  // readdir promises no order, so sorting makes equal folder contents compare equal.
  std::sort(result.files.begin(), result.files.end(), [](const LocalSyncMediaFile& a, const LocalSyncMediaFile& b) {
    if (a.albumId != b.albumId) return utf16::less(a.albumId, b.albumId);
    return utf16::less(a.relativePath, b.relativePath);
  });
  return result;
}

Task<LocalSyncScanResult> IoLocalSyncMediaScanner::scanAlbums(std::vector<Album> albums, std::stop_token stop) {
  // A cancelled job gives the same empty result as a stopped walk.
  try {
    co_return co_await onWorker(
        Lane::io,
        [albums = std::move(albums)](std::stop_token jobStop) { return scanAlbumFoldersNow(albums, jobStop); },
        WorkerOptions{.stop = std::move(stop)});
  } catch (const Cancelled&) {
    co_return LocalSyncScanResult{};
  }
}

}  // namespace lumarex
