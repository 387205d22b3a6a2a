#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/album.hpp"

namespace lumarex::ui {

// Lets the user pick the album an item is moved or copied into.
class MediaTransferTargetDialog {
 public:
  // Every album but the current one that the user may add media to (shared
  // albums only where the member may edit media), by title in lower case.
  static std::vector<Album> availableAlbums(const std::vector<Album>& albums, const std::string& currentAlbumId);

  // Answers the chosen album id, or none when cancelled or dismissed.
  static Task<std::optional<std::string>> show(NavigatorKey key, std::vector<Album> albums, std::string currentAlbumId,
                                               bool moving);
};

}  // namespace lumarex::ui
