#include "services/media_player/playable_path.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace lumarex {

std::optional<std::string> playableFilePath(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::error_code error;
  const auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  // stat, not the path's kind before resolving: the canonical path has no
  // links left, so this is the file itself.
  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return canonical.string();
}

}  // namespace lumarex
