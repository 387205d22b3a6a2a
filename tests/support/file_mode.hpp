#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace lumarex::testing {

// The permission bits of a file or folder (0 when it cannot be looked at).
inline mode_t fileMode(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace lumarex::testing
