/*
 * Offers no rows for an album and ends the dialog call at once without a choice.
 */
#include "ui/components/album_dialogs/album_actions_dialog.hpp"

namespace lumarex::ui {

std::vector<SidebarAlbumMenuAction> albumActionRows(const Album&) {
  return {};
}

Task<std::optional<SidebarAlbumMenuAction>> showAlbumActionsDialog(NavigatorKey, Album, bool) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
