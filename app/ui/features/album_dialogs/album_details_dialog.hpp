#pragma once

#include <cstdint>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"

namespace lumarex::ui {

// An album's counts, dates and size in five tiles; no answer, closed with
// its close icon. Widgets: "album-details-dialog" and the tiles' values
// "album-details-photos", "-videos", "-created", "-last-added", "-storage".
Task<void> showAlbumDetailsDialog(NavigatorKey key, Album album);

}  // namespace lumarex::ui
