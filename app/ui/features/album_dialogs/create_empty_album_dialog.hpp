#pragma once

#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"

namespace lumarex::ui {

// Asks for the name of a new empty album. Save and Enter answer the trimmed
// name; an empty one keeps the dialog open with an error under the field,
// cleared by the next edit. None when cancelled or dismissed. Widgets:
// "create-album-dialog", "create-album-field", "create-album-error",
// "create-album-cancel", "create-album-save".
Task<std::optional<std::string>> showCreateEmptyAlbumDialog(NavigatorKey key);

}  // namespace lumarex::ui
