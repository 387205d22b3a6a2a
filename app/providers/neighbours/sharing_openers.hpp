#pragma once

#include <string>

#include "core/task.hpp"

namespace lumarex {

// The sharing dialogs the album screens open.
class SharingOpeners {
 public:
  virtual ~SharingOpeners() = default;
  // Sharing is available on this start; without it its entries stay away.
  virtual bool offered() const { return true; }
  // Members, invitations and links of the album.
  virtual Task<void> showShareAlbumDialog(std::string albumId) = 0;
  // The album's public link.
  virtual Task<void> showShareLinkDialog(std::string albumId) = 0;
};

// The app without sharing: nothing is offered and no dialog opens.
class NoSharing final : public SharingOpeners {
 public:
  bool offered() const override { return false; }
  Task<void> showShareAlbumDialog(std::string) override { co_return; }
  Task<void> showShareLinkDialog(std::string) override { co_return; }
};

}  // namespace lumarex
