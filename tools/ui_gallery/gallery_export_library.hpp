#pragma once

#include <string>
#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex::gallery {

// The pictures and videos below `dir` as a library for the export dialog:
// one album per folder, named after the folder. Empty for an empty text or
// a folder that cannot be read.
std::vector<AlbumMediaItem> libraryOfFolder(const std::string& dir);

}  // namespace lumarex::gallery
