/*
 * Connects the add flow's two picker ports to the desktop's open dialogs. Both closures share the
 * dialogs object, so it lives as long as either port does. The file picker goes through a
 * coroutine that builds the type filter, waits for the dialog and turns its answer into the flow's
 * own file type.
 */
#include "ui/screens/home/home_desktop_pickers.hpp"

#include <utility>
#include <vector>

namespace lumarex::home {
namespace {

// Names the filter after what it lets through: "jpg, jpeg, png, …" reads the
// same in every language.
std::string filterName(const std::vector<std::string>& extensions) {
  std::string name;
  for (const auto& extension : extensions) {
    if (!name.empty()) name += ", ";
    name += extension;
  }
  return name;
}

Task<std::optional<std::vector<PickedMediaFile>>> pickFiles(std::shared_ptr<const FileOpenDialogs> dialogs,
                                                            std::string title, std::vector<std::string> extensions) {
  // The members are initialised in the order written, so filterName() reads the extensions before
  // the next member moves them away. For "jpg" and "png" the name is "jpg, png".
  FileTypeFilter filter{.name = filterName(extensions), .extensions = std::move(extensions)};
  auto chosen = co_await dialogs->pickFiles(std::move(title), std::move(filter));
  // A cancelled dialog stays distinct from an answer with an empty list.
  if (!chosen) co_return std::nullopt;
  std::vector<PickedMediaFile> picked;
  picked.reserve(chosen->size());
  for (auto& file : *chosen)
    picked.push_back(PickedMediaFile{.name = std::move(file.name), .path = std::move(file.path)});
  co_return picked;
}

}  // namespace

void useDesktopPickers(HomeAlbumActionPorts& ports, std::shared_ptr<const FileOpenDialogs> dialogs,
                       std::function<std::string()> filesTitle) {
  ports.pickFolder = [dialogs](std::string title) { return dialogs->pickFolder(std::move(title)); };
  ports.pickMediaFiles = [dialogs, filesTitle = std::move(filesTitle)](std::vector<std::string> extensions) {
    return pickFiles(dialogs, filesTitle ? filesTitle() : std::string(), std::move(extensions));
  };
}

}  // namespace lumarex::home
