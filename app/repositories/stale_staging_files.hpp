#pragma once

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
// skipped.
void sweepStaleStagingFiles(const std::vector<std::string>& folders);

// The same on the I/O lane.
Task<void> sweepPlatformStaleCopyFiles(std::vector<std::string> folders);

}  // namespace lumarex
