#pragma once

#include <optional>
#include <string>

namespace lumarex {

class SyncEngineState;

// Moves what the engine keeps by path from one album folder to another: the
// media records, the suppressed files, the pending moves and the restored
// paths of files strictly inside `oldFolder`. Waiting uploads inside it are
// dropped and the next push scans in full. Nothing happens when a folder is
// none or empty or both are the same. Answers whether a media record or a
// suppressed file changed; the caller then persists.
bool rebaseAlbumDirectory(SyncEngineState& state, const std::optional<std::string>& oldFolder,
                          const std::optional<std::string>& newFolder);

}  // namespace lumarex
