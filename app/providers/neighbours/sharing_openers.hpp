#pragma once

#include <string>

#include "core/task.hpp"

namespace lumarex {

// The sharing dialogs the album screens open. Screens hold it as a pointer:
// none means sharing is not available, and its menu entries stay away.
class SharingOpeners {
 public:
  virtual ~SharingOpeners() = default;
  // Members, invitations and links of the album.
  virtual Task<void> showShareAlbumDialog(std::string albumId) = 0;
  // The album's public link.
  virtual Task<void> showShareLinkDialog(std::string albumId) = 0;
};

}  // namespace lumarex
