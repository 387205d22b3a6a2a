#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "models/sync_ui_error_kind.hpp"

namespace lumarex {
class SyncStatusSource;
}

namespace lumarex::ui {

// The one text of a sync outcome; `folder` fills the camera-album-elsewhere
// text.
std::string syncErrorMessageFor(const AppLocalizations& texts, SyncUiErrorKind kind,
                                const std::optional<std::string>& folder);

// Explains the last sync failure and follows the sync engine while open (a
// cleared error shows the generic text). Close; then "Choose camera album"
// while a camera-album question is open (closes, then calls
// `openCameraAlbumQuestion`), else Retry (closes, then starts a run for
// "manual-retry"). `sync` must outlive the dialog. Widgets:
// "sync-problem-dialog", "sync-problem-message", "sync-problem-pending",
// "sync-problem-parked", "sync-problem-close", "sync-problem-choose-camera",
// "sync-problem-retry".
Task<void> showSyncProblemDialog(NavigatorKey key, SyncStatusSource& sync,
                                 std::function<void()> openCameraAlbumQuestion);

}  // namespace lumarex::ui
