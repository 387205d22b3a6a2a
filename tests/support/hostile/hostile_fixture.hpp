#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace lumarex::testing {

// The shapes a hostile user can leave where the app keeps one of its files.
enum class HostileShape {
  fifo,            // a named pipe nobody writes to
  folder,          // a folder holding a file
  linkElsewhere,   // a link to a regular file outside the app's folder
  danglingLink,    // a link to a path outside the folder that does not exist
  socket,          // a listening UNIX socket
  empty,           // a regular file of 0 bytes
  huge,            // a sparse regular file of 1 GiB
  deepNesting,     // JSON nested 100,000 levels deep (200 kB)
  middleNesting,   // JSON nested 10,000 levels deep
  invalidUtf8,     // JSON whose text is not UTF-8
  nulThenGarbage,  // a NUL byte, then bytes of no format
};

const char* shapeName(HostileShape shape);

// A scratch folder with the app's folder ("own") and a folder outside it
// ("elsewhere") that holds the file links point to.
class HostileFolder {
 public:
  HostileFolder();
  ~HostileFolder();
  HostileFolder(const HostileFolder&) = delete;
  HostileFolder& operator=(const HostileFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path own() const { return root_ / "own"; }
  std::filesystem::path elsewhere() const { return root_ / "elsewhere"; }
  // Where the dangling link points; must stay absent.
  std::filesystem::path absentTarget() const { return elsewhere() / "absent"; }

  // Puts `shape` at `path` (inside own()).
  void make(HostileShape shape, const std::filesystem::path& path);

  // Every entry under elsewhere() with its type, size and bytes, to compare
  // before and after.
  std::map<std::string, std::string> elsewhereContents() const;

 private:
  std::filesystem::path root_;
  int socket_ = -1;
};

// "file", "fifo", "folder", "link", "socket", "other" or "none", without
// following a link.
std::string entryType(const std::filesystem::path& path);

}  // namespace lumarex::testing
