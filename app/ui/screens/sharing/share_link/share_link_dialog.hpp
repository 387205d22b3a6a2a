#pragma once

#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "ui/screens/sharing/share_link/share_link_dialog_services.hpp"

namespace lumarex::ui {

// The public links of one album: a new link with an optional password and
// lifetime, copied at once, and the album's active links with their views
// and dates, each to copy, to stop sharing and, once locked by wrong
// passwords, to open again. Talks to the service through a client of its
// own, with the session's token of the moment; results that arrive after it
// closed are dropped. The task ends when the dialog has closed.
class ShareAlbumLinkDialog {
 public:
  // The lifetime choices in days, after "Never".
  static constexpr int kExpiryDays[] = {1, 7, 30, 90};
  // A link password needs at least this many UTF-16 units.
  static constexpr std::size_t kMinimumPasswordLength = 6;

  static Task<void> show(NavigatorKey key, ShareLinkDialogServices services, std::string albumId);
};

}  // namespace lumarex::ui
