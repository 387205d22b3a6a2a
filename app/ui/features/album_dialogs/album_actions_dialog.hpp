#pragma once

#include <optional>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "screen_logic/home/album_dialog_answers.hpp"

namespace lumarex::ui {

// The rows of an album's actions sheet, in order: Rename where the user may
// edit the album, Share where they may manage its sharing, pin, favourite,
// details, hide, and Delete where they may manage its sharing (or it is not
// shared). Never "Share as link".
std::vector<SidebarAlbumMenuAction> albumActionRows(const Album& album);

// The actions sheet of one album (`hidden`: the album is hidden). Answers
// the chosen action; none when closed, dismissed or no navigator is
// mounted. Widgets: "album-actions-dialog", rows "album-action-<action>"
// ("album-action-rename", ...), "album-actions-close".
Task<std::optional<SidebarAlbumMenuAction>> showAlbumActionsDialog(NavigatorKey key, Album album, bool hidden);

}  // namespace lumarex::ui
