#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// What becomes of a folder the chooser answered for the albums folder.
enum class AlbumsFolderVerdict {
  // Cancelled, or only blanks: nothing changes.
  unchanged,
  // The folder would let library operations reach the app's own files, or
  // its path is not valid UTF-8: it is not stored and the user is told.
  refused,
  accepted,
};

struct AlbumsFolderDecision {
  AlbumsFolderVerdict verdict = AlbumsFolderVerdict::unchanged;
  // The trimmed path when accepted.
  std::string path;
  bool operator==(const AlbumsFolderDecision&) const = default;
};

// Whether `folder` as the albums folder would reach the app's own files
// in `supportDirectory` (trash, thumbnails, boxes, preferences): it is the
// file-system root, that directory, a folder inside it, or a folder that
// holds it, unless the way down from the folder to it passes through a
// folder whose name begins with "." (the library walk never enters those).
// Both are compared by their real paths, links resolved as far as the
// folders exist. An empty `supportDirectory` guards only the root.
bool albumsFolderReachesOwnFiles(const std::filesystem::path& folder, const std::filesystem::path& supportDirectory);

// The chooser's answer judged: none or blanks change nothing; a path that
// is not valid UTF-8 or reaches the app's own files is refused. Touches the
// file system: run it off the loop's thread.
AlbumsFolderDecision decideAlbumsFolder(const std::optional<std::string>& picked,
                                        const std::filesystem::path& supportDirectory);

// What choosing the albums folder reaches of the app.
struct AlbumsFolderPorts {
  // The desktop's folder chooser: a path, or none when cancelled.
  std::function<Task<std::optional<std::string>>()> pickFolder;
  // Runs the chooser while the app lock tolerates the window losing the
  // focus; none runs it plainly.
  std::function<Task<void>(std::function<Task<void>()>)> whileAway;
  // The app's own data folder, which the albums folder must not reach.
  std::filesystem::path supportDirectory;
  // The settings store's setters.
  std::function<Task<void>(std::string)> store;
  std::function<Task<void>()> reset;
  // The albums state's load, so that the album list follows the folder.
  std::function<Task<void>()> reloadAlbums;
};

// "Choose folder": asks the chooser inside `whileAway`, judges the answer
// off the loop's thread, and stores an accepted folder before the albums
// load again. Answers the verdict; a refused folder is not stored.
Task<AlbumsFolderVerdict> chooseAlbumsFolder(AlbumsFolderPorts ports);

// "Use system default": removes the stored folder, then the albums load
// again.
Task<void> useSystemAlbumsFolder(AlbumsFolderPorts ports);

}  // namespace lumarex
