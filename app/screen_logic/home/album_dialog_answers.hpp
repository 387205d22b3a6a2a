#pragma once

#include <optional>
#include <string>

// SidebarAlbumMenuAction: the answer of the album actions sheet.
#include "screen_logic/home/album_menu_items.hpp"

namespace lumarex {

// The ways of bringing media into the library, in declaration order. The
// add dialog never offers the two camera captures on the desktop.
enum class AddLibraryAction {
  capturePhoto,
  captureVideo,
  createEmptyAlbum,
  addExistingFolder,
  importFolder,
  importFilesToAlbum,
};

// Where imported files go: exactly one of the two is set, an existing
// album's id or the trimmed name of an album to make.
struct ImportFilesTargetSelection {
  std::optional<std::string> albumId;
  std::optional<std::string> newAlbumTitle;

  bool operator==(const ImportFilesTargetSelection&) const = default;
};

}  // namespace lumarex
