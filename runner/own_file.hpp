#pragma once

#include <cstddef>
#include <string>

namespace lumarex::runner {

// The runner's way of reading a file of its own (the window state), matching
// the app library's readOwnFile: the last step of the path is never followed
// as a link, a FIFO or device is never waited on, and only a regular file of
// at most `maxBytes` is read. The runner reports instead of throwing.
enum class OwnFileStatus { read, missing, notRegular, tooLarge, unreadable };

struct OwnFileRead {
  OwnFileStatus status = OwnFileStatus::missing;
  std::string bytes;  // the contents when `read`
  int error = 0;      // the errno behind `unreadable`

  bool operator==(const OwnFileRead&) const = default;
};

OwnFileRead read_own_file(const char* path, std::size_t maxBytes);

// A few words for a log line ("not a regular file").
const char* own_file_status_text(OwnFileStatus status);

}  // namespace lumarex::runner
