#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"

namespace lumarex {

// The framed pictures handed to the desktop: one file per apply in the
// "wallpapers" folder of the application support folder, each named by a
// random UUID and ".jpg".
class WallpaperCopies {
 public:
  explicit WallpaperCopies(std::filesystem::path applicationSupportDir);

  const std::filesystem::path& folder() const { return folder_; }

  // Writes and flushes a new copy; its full path, or none on any failure.
  Task<std::optional<std::string>> write(std::string bytes) const;
  // Deletes that file; failures are ignored.
  Task<void> remove(std::string path) const;
  // Deletes every file of the folder but `keep`; sub-folders stay, failures
  // are ignored.
  Task<void> prune(std::string keep) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace lumarex
