#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumarex::places {

// `lumarex-places index DIR [--support DIR2]`: lists DIR as the folder of one
// album (as `lumarex-library list` does) and runs the app's location indexer
// over its items, with the location index and the preferences in DIR2 (a
// fresh temporary folder, removed at exit, when not given) and the place
// list `list`. Prints one JSON line {"done", "total", "examined", "located",
// "named", "seconds"}: the run's progress, the store's counts after it and
// the run's wall time. It takes no instance lock, so never point DIR2 at the
// app's own support folder while the app runs. A DIR that is not a readable
// folder exits 2; usage errors exit 64; a failed run exits 1.
int indexFolder(const std::vector<std::string>& arguments, const std::filesystem::path& list);

}  // namespace lumarex::places
