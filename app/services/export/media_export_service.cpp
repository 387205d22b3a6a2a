/*
 * Asks the user for an export folder or a save path through dialogs supplied from outside. Both
 * requests wrap their dialog in a function and pass it to away(), which runs it through the
 * whileAway hook when there is one. An empty result means that no path was chosen or no dialog was
 * supplied.
 */
#include "services/export/media_export_service.hpp"

#include <utility>

#include "services/export/export_naming.hpp"

namespace lumarex {
ExportFolderAccess::ExportFolderAccess(std::function<Task<PickedPath>()> pickFallback)
    : pickFallback_(std::move(pickFallback)) {}

Task<PickedPath> ExportFolderAccess::pick() const {
  if (!pickFallback_) co_return std::nullopt;
  auto picked = co_await pickFallback_();
  co_return picked;
}

void ExportFolderAccess::release(std::string_view) const {}

// Holds the folder access by reference, so that object must outlive the service and its pending
// tasks.
MediaExportService::MediaExportService(const ExportFolderAccess& folders, ExportPickers pickers)
    : folders_(folders), pickers_(std::move(pickers)) {}

Task<PickedPath> MediaExportService::away(std::function<Task<PickedPath>()> dialog) const {
  PickedPath picked;
  if (pickers_.whileAway) {
    picked = co_await pickers_.whileAway(std::move(dialog));
  } else {
    picked = co_await dialog();
  }
  co_return picked;
}

Task<PickedPath> MediaExportService::pickDirectory() const {
  const auto* folders = &folders_;
  std::function<Task<PickedPath>()> dialog = [folders] { return folders->pick(); };
  auto picked = co_await away(std::move(dialog));
  co_return picked;
}

Task<PickedPath> MediaExportService::pickSaveFile(std::optional<std::string> extension,
                                                  std::string proposedName) const {
  if (!pickers_.pickSaveFile) co_return std::nullopt;
  // The lambda owns copies of the picker and both texts, so the dialog does not rely on this
  // call's parameters when the hook starts it.
  auto dialog = [pick = pickers_.pickSaveFile, extension = std::move(extension), name = std::move(proposedName)] {
    return pick(extension, name);
  };
  auto picked = co_await away(std::move(dialog));
  co_return picked;
}

void MediaExportService::releaseDirectory(std::string_view folder) const {
  folders_.release(folder);
}

std::optional<std::string> MediaExportService::extensionOf(std::string_view fileName) {
  auto extension = exportExtension(fileName);
  // A name ending in a dot, such as "scan.", yields just ".", which counts as no extension.
  if (extension.size() <= 1) return std::nullopt;
  return extension.substr(1);
}

}  // namespace lumarex
