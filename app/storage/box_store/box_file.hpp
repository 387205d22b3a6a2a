#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/box_store/box.hpp"

namespace lumarex {

// The files of one open box. Touched by one worker job at a time (the box's
// queue sees to that) and by the loop thread only between jobs.
struct BoxFile {
  std::string name;
  std::filesystem::path directory;
  std::filesystem::path dataPath;
  std::filesystem::path compactionPath;
  std::filesystem::path lockPath;
  int dataFd = -1;
  int lockFd = -1;
  std::uint64_t end = 0;  // where the next frame goes
  bool broken = false;

  BoxFile() = default;
  BoxFile(const BoxFile&) = delete;
  BoxFile& operator=(const BoxFile&) = delete;
  ~BoxFile();

  // Writes `bytes` at the end offset. On failure the file is cut back to the
  // end offset (or, when that fails too, marked broken) and the error thrown.
  void append(std::string_view bytes);
  void truncateToEmpty();

  // Copies the given frames (ascending offsets) into the compaction file and
  // puts it in place of the data file. Leaves the data file as it was when
  // anything before the rename fails.
  void compact(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& frames);
};

struct LoadedBox {
  std::unique_ptr<BoxFile> file;
  // The data file as read; the entries' frames point into it.
  std::shared_ptr<const FrameBlock> bytes;
  BoxIndex index;
  std::size_t superseded = 0;
  std::optional<std::uint64_t> repairedAt;
};

// Replaces the call that cuts the data file back after a failed write, for
// tests that play a file system refusing it; null restores the real one.
void setBoxTruncateForTesting(int (*truncate)(int fd, off_t length));

// Opening algorithm: folder, lock, leftover compaction file, read and decode
// every frame, cut a damaged tail. Blocking; run it on a worker.
LoadedBox loadBox(const std::filesystem::path& directory, const std::string& name);

}  // namespace lumarex
