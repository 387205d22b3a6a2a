/*
 * Names no album as an import target and ends the dialog call at once without a selection.
 */
#include "ui/components/album_dialogs/import_files_target_dialog.hpp"

namespace lumarex::ui {

std::vector<Album> importTargetAlbums(const std::vector<Album>&) {
  return {};
}

Task<std::optional<ImportFilesTargetSelection>> showImportFilesTargetDialog(NavigatorKey, std::vector<Album>) {
  co_return std::nullopt;
}

}  // namespace lumarex::ui
