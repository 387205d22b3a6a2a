#pragma once

#include <optional>
#include <string>

namespace lumarex {

// The canonical absolute path of `path` when it names an existing regular
// file, else none. The player is handed nothing else: a relative name or a
// protocol prefix ("http://", "av://", "lavfi://") would be read as a URL or
// a filter graph, and a folder or FIFO would make it list or block.
std::optional<std::string> playableFilePath(const std::string& path);

}  // namespace lumarex
