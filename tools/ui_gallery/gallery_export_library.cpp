/*
 * Walks a folder tree and returns its media files as album items sorted by path; an empty name or
 * a folder that cannot be opened gives an empty list.
 */
#include "ui_gallery/gallery_export_library.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "models/media_kinds.hpp"

namespace lumarex::gallery {

std::vector<AlbumMediaItem> libraryOfFolder(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<AlbumMediaItem> items;
  if (dir.empty()) return items;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // A failed check skips only this entry, as increment resets error before the loop tests it.
    if (!it->is_regular_file(error)) continue;
    const fs::path& path = it->path();
    auto type = mediaTypeForPath(path.filename().string());
    if (!type) continue;
    AlbumMediaItem item;
    // The direct parent names the album: /pics/Trip/a.jpg gets albumId Trip and id Trip::a.jpg.
    item.albumId = path.parent_path().filename().string();
    item.id = item.albumId + "::" + path.filename().string();
    item.path = path.string();
    item.relativePath = path.filename().string();
    item.fileName = path.filename().string();
    item.type = *type;
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return items;
}

}  // namespace lumarex::gallery
