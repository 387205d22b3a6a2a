/*
 * Accepts only an exact match of the typed title, letter case and spaces included; the dialog call
 * ends without an answer.
 */
#include "ui/components/album_dialogs/album_delete_dialog.hpp"

namespace lumarex::ui {

bool albumDeleteConfirmed(const std::string& typed, const std::string& title) {
  return typed == title;
}

Task<std::optional<bool>> showAlbumDeleteDialog(NavigatorKey, Album, bool) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
