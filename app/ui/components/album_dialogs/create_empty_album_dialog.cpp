/*
 * Ends at once with no value, without opening a dialog.
 */
#include "ui/components/album_dialogs/create_empty_album_dialog.hpp"

namespace lumarex::ui {

Task<std::optional<std::string>> showCreateEmptyAlbumDialog(NavigatorKey) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
