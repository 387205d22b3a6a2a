#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"

namespace lumarex::ui {

// The per-item action sheet: one row per action that applies to the item.
class MediaItemActionsDialog {
 public:
  // The sheet's rows for the item, in order.
  static std::vector<MediaItemMenuAction> entriesFor(const AlbumMediaItem& item, bool isReadOnly);

  // Answers the chosen action, or none when the sheet was closed.
  static Task<std::optional<MediaItemMenuAction>> show(NavigatorKey key, AlbumMediaItem item, bool isAlbumCover,
                                                       bool isReadOnly);
};

}  // namespace lumarex::ui
