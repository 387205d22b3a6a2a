#pragma once

#include <string>
#include <string_view>

#include "core/task.hpp"

namespace lumarex {

// Added to the whole target path while a copy is under way.
inline constexpr std::string_view kExportPartSuffix = ".lumarex-part";

// Copies `from` to `to` unless the file is there already. When a file exists
// at `to` (or at its numbered forms " (2)", " (3)", ... in turn) with the
// source's bytes (same length, then same content), nothing is written and the
// answer is false. Otherwise the
// first free name gets a complete copy, written under the name plus
// ".lumarex-part" and renamed into place, and the answer is true. Missing
// folders are made. Throws std::system_error when the source cannot be read or
// the copy fails; the part file is then removed, and the final name never
// holds a partial file. Blocks: call it on a worker.
bool copyExportFileSafely(const std::string& from, const std::string& to);

// Copies `source` onto `target`, a path that the user confirmed, replacing the
// file there. The copy goes to the part file first and is renamed over the
// target only when complete, so a failed copy leaves an existing target as it
// was. Throws std::system_error on failure. Blocks: call it on a worker.
void copyExportFileDirectly(const std::string& source, const std::string& target);

// copyExportFileSafely for a target that must stay inside `root`: a target
// that would leave it, by its path or through a linked folder, throws
// std::system_error and writes nothing. Blocks: call it on a worker.
bool copyExportFileUnder(const std::string& root, const std::string& from, const std::string& to);

// The copies run on a worker thread.
Task<bool> writePlatformExportFile(std::string from, std::string to);
Task<bool> writeExportFileUnder(std::string root, std::string from, std::string to);
Task<void> writePlatformExportFileDirect(std::string source, std::string target);

}  // namespace lumarex
