#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.hpp"

// Hidden staging siblings ("." + name + ".lumarex-<tag>-tmp" + extension)
// that a crash left behind in album folders.
namespace lumarex {

// True for a name of the form "^\..*\.lumarex-[^.]*-tmp" (matched from the
// start, anything may follow).
bool isStaleStagingName(std::string_view name);

// Deletes every staging sibling directly inside each existing folder: no
// recursion, links deleted as links, never followed. Failures are logged and
// skipped. With `olderThan`, a sibling last modified at or after it stays
// (one that an operation running now may still be writing). A move note
// (move_journal.hpp) found there is settled: the move it records is
// finished or forgotten.
void sweepStaleStagingFiles(const std::vector<std::string>& folders,
                            std::optional<std::chrono::system_clock::time_point> olderThan = std::nullopt);

// The same on the I/O lane.
Task<void> sweepPlatformStaleCopyFiles(std::vector<std::string> folders,
                                       std::optional<std::chrono::system_clock::time_point> olderThan = std::nullopt);

}  // namespace lumarex
