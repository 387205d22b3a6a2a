#include "ui/components/album_dialogs/album_details_dialog.hpp"

namespace lumarex::ui {

Task<void> showAlbumDetailsDialog(NavigatorKey, Album) {
  co_return;
}

}  // namespace lumarex::ui
