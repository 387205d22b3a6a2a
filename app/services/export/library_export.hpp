#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

// The counts of one export run; `processed` is always the sum of the last
// three.
struct LibraryExportProgress {
  int processed = 0;
  int total = 0;
  int exported = 0;
  int skipped = 0;
  int failed = 0;

  bool operator==(const LibraryExportProgress&) const = default;
};

// What an export reads of a library item.
struct ExportItem {
  std::string albumId;
  // The absolute path of the file on this device; empty when it is not here.
  std::string path;
  // The file's path below its album folder, "/"-separated.
  std::string relativePath;
  std::string fileName;

  // From any record with these four fields (the library's media items).
  template <typename Item>
  static ExportItem of(const Item& item) {
    return {item.albumId, item.path, item.relativePath, item.fileName};
  }
};

struct MediaExportPlan {
  std::vector<ExportItem> items;
  int leftOut = 0;
};

struct MediaExportOutcome {
  LibraryExportProgress progress;
  int leftOut = 0;
};

struct ExportLibraryOptions {
  // The wanted folder name of an item's album, and the key of that album;
  // both required unless `flat`.
  std::function<std::string(const ExportItem&)> albumFolderOf;
  std::function<std::string(const ExportItem&)> albumKeyOf;
  bool flat = false;
};

// Copies the items one at a time, in order, into `root`: into one folder per
// album (with the items' own subfolders), or all straight into the root when
// `flat`. No two items of a run get the same target, whatever the letter
// case. The cancellation test is asked before each item, and the progress
// callback is told after each one, both on the calling thread. A failed copy
// counts in `failed` and the run goes on; an item whose file name is not a
// plain name in one folder fails without a copy, and so does one whose target
// would leave `root` through a linked folder. Throws std::invalid_argument
// when an album mapping is missing and not `flat`.
Task<LibraryExportProgress> exportLibrary(std::vector<ExportItem> items, std::string root,
                                          std::function<bool()> isCancelled,
                                          std::function<void(const LibraryExportProgress&)> onProgress,
                                          ExportLibraryOptions options = {});

// The items that have a file on this device, and how many do not.
MediaExportPlan planMediaExport(const std::vector<ExportItem>& items);

// The flat export of the items that are on this device.
Task<MediaExportOutcome> exportMediaFiles(std::vector<ExportItem> items, std::string root,
                                          std::function<bool()> isCancelled,
                                          std::function<void(const LibraryExportProgress&)> onProgress);

}  // namespace lumarex
