#pragma once

#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"

namespace lumarex::ui {

// Whether the typed confirmation allows deleting: the album's title exactly,
// same characters and case, nothing trimmed.
bool albumDeleteConfirmed(const std::string& typed, const std::string& title);

// Asks to confirm deleting an album by typing its title. `keepsFolder`
// (deleting leaves the folder on disk) picks the warning. Answers true for
// "Delete album", false for Cancel, none when dismissed. Widgets:
// "album-delete-dialog", "album-delete-prompt", "album-delete-field",
// "album-delete-warning", "album-delete-cancel", "album-delete-confirm".
Task<std::optional<bool>> showAlbumDeleteDialog(NavigatorKey key, Album album, bool keepsFolder);

}  // namespace lumarex::ui
