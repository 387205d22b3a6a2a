#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace lumarex::files {

// Replaces `target` with `bytes` so that a reader sees the old file or the new
// one, never a part: the bytes go to a temporary sibling, which is flushed,
// given `mode`, renamed over the target, and the folder is flushed. On any
// failure the temporary file is removed, the target is left as it was, and a
// std::system_error names the step that failed.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

// Creates the folder and any missing parents; folders this call creates get
// mode 0700. An existing folder is left as it is.
void ensurePrivateDirectory(const std::filesystem::path& dir);

// Creates the file with mode 0600 if it is missing; returns true if created.
bool ensurePrivateFile(const std::filesystem::path& file);

// Writes all of `bytes` to the descriptor, retrying short writes; throws
// std::system_error naming `path` when a write fails.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

// The whole file; throws std::system_error when it cannot be read.
std::string readAll(const std::filesystem::path& file);

// Flushes a folder's entries (after a rename or unlink in it).
void syncDirectory(const std::filesystem::path& dir);

}  // namespace lumarex::files
