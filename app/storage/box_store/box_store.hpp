#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "storage/box_store/box.hpp"
#include "storage/box_store/box_errors.hpp"

namespace lumarex {

// Opens boxes in one directory. Each box named N keeps its frames in
// "N.box", holds "N.lock" locked while open, and compacts through
// "N.compact". A box opened twice is the same box; overlapping opens share
// one. Use from the loop's thread only.
class BoxStore {
 public:
  explicit BoxStore(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }

  // The file work runs on a worker. Fails with BoxLockedError when another
  // process holds the box, BoxFormatError for a frame that cannot be decoded,
  // BoxFileError for a file that is a link, not a regular file or larger than
  // kMaxFileBytes, std::system_error when the files cannot be created or read.
  // A damaged tail is cut off after a copy of it is kept beside the data file
  // as "N.box.damaged-<UTC time>".
  Task<std::shared_ptr<Box>> open(std::string name);

  static inline constexpr const char* kDataExtension = ".box";
  static inline constexpr const char* kCompactionExtension = ".compact";
  static inline constexpr const char* kLockExtension = ".lock";
  static inline constexpr const char* kDamagedInfix = ".damaged-";
  // An open box holds its whole file in memory.
  static inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

 private:
  struct Slot {
    std::shared_ptr<Box> box;
    SingleFlight flight;
  };
  Task<void> openInto(std::shared_ptr<Slot> slot, std::string name);

  std::filesystem::path directory_;
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace lumarex
