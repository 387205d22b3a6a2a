/*
 * Ends at once with no title, without opening a dialog.
 */
#include "ui/components/album_dialogs/album_rename_dialog.hpp"

namespace lumarex::ui {

Task<std::optional<std::string>> showAlbumRenameDialog(NavigatorKey, Album) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
