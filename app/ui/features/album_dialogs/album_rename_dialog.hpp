#pragma once

#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"

namespace lumarex::ui {

// Asks for an album's new title, the field filled with the current one.
// Answers the typed text trimmed of surrounding white space, never empty;
// none when cancelled or dismissed. Does not compare it with the old title.
// Widgets: "album-rename-dialog", "album-rename-field", "album-rename-cancel",
// "album-rename-save".
Task<std::optional<std::string>> showAlbumRenameDialog(NavigatorKey key, Album album);

}  // namespace lumarex::ui
