/*
 * Builds awkward file system entries for tests inside a scratch folder under /tmp, and describes
 * entries so that a test can tell whether anything changed. The constructor lays out two sibling
 * folders and a link target, make() puts one shape at a path, and elsewhereContents() takes a
 * snapshot to compare with a later one. A setup step that fails throws, while the destructor
 * removes the whole tree and ignores errors.
 */
#include "hostile_fixture.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumarex::testing {
namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The brackets balance, so the text is valid JSON and only its depth is unusual: nested(2) ends in
// "x": [[]]}.
std::string nested(int levels) {
  return "{\"lumarex.installed\": true, \"x\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
}

}  // namespace

const char* shapeName(HostileShape shape) {
  switch (shape) {
    case HostileShape::fifo:
      return "fifo";
    case HostileShape::folder:
      return "folder";
    case HostileShape::linkElsewhere:
      return "link_elsewhere";
    case HostileShape::danglingLink:
      return "dangling_link";
    case HostileShape::socket:
      return "socket";
    case HostileShape::empty:
      return "empty";
    case HostileShape::huge:
      return "huge";
    case HostileShape::deepNesting:
      return "deep_nesting";
    case HostileShape::middleNesting:
      return "middle_nesting";
    case HostileShape::invalidUtf8:
      return "invalid_utf8";
    case HostileShape::nulThenGarbage:
      return "nul_then_garbage";
  }
  return "unknown";
}

// mkdtemp() writes the chosen name over the X's, so the pattern has to be a writable array and is
// copied to root_ only afterwards.
HostileFolder::HostileFolder() {
  char pattern[] = "/tmp/lumarex-hostile-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder");
  root_ = pattern;
  fs::create_directories(own());
  fs::create_directories(elsewhere());
  // What a followed link would read: valid contents for every kind of file.
  writeBytes(elsewhere() / "target", "{\"settings.theme\": \"dark\"}\n[Window]\nVersion=1\nWidth=700\nHeight=500\n");
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
HostileFolder::~HostileFolder() {
  if (socket_ >= 0) ::close(socket_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// Missing parent folders are made first. The FIFO, link and socket shapes throw when something is
// already at `path`, while the regular file shapes truncate a file that is there.
void HostileFolder::make(HostileShape shape, const fs::path& path) {
  fs::create_directories(path.parent_path());
  switch (shape) {
    case HostileShape::fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
      return;
    case HostileShape::folder:
      fs::create_directories(path);
      writeBytes(path / "inside", "kept");
      return;
    case HostileShape::linkElsewhere:
      fs::create_symlink(elsewhere() / "target", path);
      return;
    case HostileShape::danglingLink:
      fs::create_symlink(absentTarget(), path);
      return;
    case HostileShape::socket: {
      // The descriptor is kept in the object so that the socket goes on listening after this call;
      // the destructor closes it.
      socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The terminating NUL must fit too, hence >=: with Linux's 108 bytes, the longest path is
      // 107.
      if (path.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
      std::strcpy(address.sun_path, path.c_str());
      if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(socket_, 1) != 0)
        throw std::runtime_error("cannot make a socket");
      return;
    }
    case HostileShape::empty:
      writeBytes(path, "");
      return;
    case HostileShape::huge:
      writeBytes(path, "");
      // Growing the empty file to 2^30 bytes writes no data, so the disk holds only a hole.
      fs::resize_file(path, std::uintmax_t{1} << 30);
      return;
    case HostileShape::deepNesting:
      writeBytes(path, nested(100000));
      return;
    case HostileShape::middleNesting:
      writeBytes(path, nested(10000));
      return;
    case HostileShape::invalidUtf8:
      // The bytes 0xff and 0xfe never occur in UTF-8, and 0xc0 0x80 is an overlong NUL. They sit
      // in the JSON string as well as in the group name and a value of the key file lines, so
      // either kind of reader meets them.
      writeBytes(path, "{\"settings.theme\": \"\xff\xfe\xc0\x80\"}\n[Window\xff]\nVersion=1\nWidth=\xfe\n");
      return;
    case HostileShape::nulThenGarbage:
      // The length is given because a plain literal would end at its first byte, a NUL; the 23
      // bytes include the two NULs at the end.
      writeBytes(path, std::string("\0\x01\x02\xff garbage [[{{ ]]\n\0\0", 23));
      return;
  }
}

// Keys are paths relative to elsewhere(). A regular file maps to "file:" and its bytes, anything
// else to its type alone, so comparing two maps shows added, removed, retyped and rewritten
// entries.
std::map<std::string, std::string> HostileFolder::elsewhereContents() const {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(elsewhere())) {
    std::string description = entryType(entry.path());
    // Only regular files are opened; opening a FIFO for reading could block.
    if (description == "file") {
      std::ifstream in(entry.path(), std::ios::binary);
      description += ":" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    contents[fs::relative(entry.path(), elsewhere()).string()] = description;
  }
  return contents;
}

std::string entryType(const fs::path& path) {
  struct stat st {};
  // lstat() looks at the link itself, so a dangling link is "link", where stat() would fail and
  // give "none".
  if (::lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISSOCK(st.st_mode)) return "socket";
  return "other";
}

}  // namespace lumarex::testing
