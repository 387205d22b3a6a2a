#pragma once

#include <optional>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "screen_logic/home/album_dialog_answers.hpp"

namespace lumarex {
class SettingsProvider;
}

namespace lumarex::ui {

// The ways of adding media: create an empty album (only while an albums
// folder is in force, followed live), link a folder, import a folder,
// import files into an album. Answers the chosen way; none when dismissed.
// `settings` must outlive the dialog. Widgets: "add-content-dialog", rows
// "add-option-create-empty", "add-option-existing-folder",
// "add-option-import-folder", "add-option-import-files".
Task<std::optional<AddLibraryAction>> showAddContentDialog(NavigatorKey key, const SettingsProvider& settings);

}  // namespace lumarex::ui
