#pragma once

#include <optional>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "screen_logic/home/album_dialog_answers.hpp"

namespace lumarex::ui {

// The albums imported files may go into: not shared, or shared with the
// right to edit media; by title compared in lower case.
std::vector<Album> importTargetAlbums(const std::vector<Album>& albums);

// Asks which album imported files go into, an existing writable one or a
// new one named here ("Create new album", first in the list and chosen when
// there is no writable album). Answers the selection; none when cancelled
// or dismissed. Widgets: "import-target-dialog", "import-target-album"
// (the dropdown), "import-target-name", "import-target-error",
// "import-target-cancel", "import-target-select".
Task<std::optional<ImportFilesTargetSelection>> showImportFilesTargetDialog(NavigatorKey key,
                                                                            std::vector<Album> albums);

}  // namespace lumarex::ui
