#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The blocking file operations behind the storage backend, for the I/O lane.
// File-system failures throw std::system_error with the operating system's
// error code; the backend's own refusals throw StorageArgumentError and
// StorageStateError.
namespace lumarex::storage_files {

// "." + base name without extension + `marker` + extension, beside `path`;
// the base is cut on whole characters to keep the name within 255 bytes.
std::string stagingSiblingFor(std::string_view path, std::string_view marker);

bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);

// Copies `source` to `target` (replacing it) and flushes the copy's data and
// size before answering; the copy gets the source's permission bits.
void copyFileFlushed(const std::string& source, const std::string& target);
// Writes `bytes` to `target` (replacing it) and flushes it.
void writeFileFlushed(const std::string& target, std::string_view bytes);

// Runs at each step of a copy or of a move across file systems that leaves
// something on disk: "staged", "placed" for a copy; "copied", "journaled",
// "placed", "source deleted" for a move. Tests end the process there, as a
// crash would.
using DiskStepHook = std::function<void(std::string_view step)>;

void copyFile(const std::string& destination, const std::optional<std::string>& source,
              const std::optional<std::string>& bytes);
// As copyFile, but a file at `destination` (also one made while the copy
// was being written) is never replaced: that fails as already existing.
void copyFileWithoutReplacing(const std::string& destination, const std::optional<std::string>& source,
                              const std::optional<std::string>& bytes, const DiskStepHook& onStep = {});
void moveFile(const std::string& source, const std::string& destination);
// As moveFile, then flushes the destination's folder so the new name
// survives a crash.
void moveFileFlushed(const std::string& source, const std::string& destination);
// copyFileFlushed into a staging name whose folder is flushed by the move
// that later names the file; a failed copy leaves nothing at `staging`.
void stageCopy(const std::string& staging, const std::string& source);
// Moves the file at `source` to `destination`, which must not exist (EEXIST
// otherwise; nothing is ever replaced). On one file system this is a
// rename, so the file keeps its inode. Across file systems the file is
// copied beside the destination and flushed, the copy's size and the
// source's size, modification time and inode are checked, and only then is
// the copy put in place and the source deleted; a failed check or copy
// keeps the source and leaves no copy behind. While the copy is in place
// and the source not yet deleted, a move note (move_journal.hpp) lies
// beside the copy.
void moveFileWithoutReplacing(const std::string& source, const std::string& destination,
                              const DiskStepHook& onStep = {});
// The form of moveFileWithoutReplacing across file systems; it works on one
// file system too.
void moveByCheckedCopy(const std::string& source, const std::string& destination, const DiskStepHook& onStep = {});
void copyDirectory(const std::string& source, const std::string& destination);
void moveDirectory(const std::string& source, const std::string& destination);
bool deleteDirectoryIfEmpty(const std::string& path);
std::vector<std::string> listDirectories(const std::string& folder);

// The number of regular files below `folder` and their summed size, links
// not followed.
struct TreeTally {
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  bool operator==(const TreeTally&) const = default;
};
TreeTally tallyTree(const std::string& folder);

}  // namespace lumarex::storage_files
