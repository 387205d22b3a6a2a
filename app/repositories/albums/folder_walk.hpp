#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"

namespace lumarex {

// One regular file that a walk found, examined through its folder's handle.
struct WalkedFile {
  // The walked folder's path as given, "/" and the relative path.
  std::string path;
  // "/"-separated, below the walked folder.
  std::string relativePath;
  std::int64_t sizeBytes = 0;
  localtime::Moment modifiedAt{};
  // Directly inside the walked folder.
  bool topLevel = false;
};

// A depth-first walk of a folder tree that can stop between files and go on
// later, holding its open folders in between. It never follows a symbolic
// link below the walked folder, keeps regular files only, leaves out folders
// whose name begins with "." (nothing below them is ever listed), and skips
// subfolders that cannot be opened and entries that vanish. Names that are
// not UTF-8 are skipped too, with one debug line per folder: no record can
// carry them. Blocking: run it on the I/O lane, one thread at a time.
class FolderWalk {
 public:
  // Decides from a file's name and place whether the walk reports it; the
  // walk examines only files it reports.
  using Filter = std::function<bool(std::string_view name, bool topLevel)>;

  // Null when nothing, or no folder, is at `root` (links followed). A folder
  // that exists but cannot be opened throws std::system_error.
  static std::unique_ptr<FolderWalk> open(const std::string& root, Filter filter);

  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk();

  // Appends files until `out` holds `limit` of them or the walk ends;
  // answers false once the walk has ended (its folders are closed then).
  bool next(std::vector<WalkedFile>& out, std::size_t limit);

  // Every remaining file.
  std::vector<WalkedFile> rest();

  // The walked folder's own modification time.
  localtime::Moment rootModifiedAt() const { return rootModifiedAt_; }

 private:
  struct Level {
    DIR* dir = nullptr;
    std::string relative;  // "" for the root, else "a/b/"
    bool reportedBadName = false;
  };

  FolderWalk(std::string root, Filter filter, DIR* rootDir, localtime::Moment modifiedAt);
  void closeAll();

  std::string root_;
  std::string prefix_;  // root_ with one trailing "/"
  Filter filter_;
  std::vector<Level> levels_;
  localtime::Moment rootModifiedAt_{};
};

// The modification time of a stat result.
localtime::Moment modifiedAtOf(const struct timespec& mtime);

}  // namespace lumarex
