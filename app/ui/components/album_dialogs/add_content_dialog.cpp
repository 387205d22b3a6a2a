#include "ui/components/album_dialogs/add_content_dialog.hpp"

namespace lumarex::ui {

Task<std::optional<AddLibraryAction>> showAddContentDialog(NavigatorKey, const SettingsProvider&) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
