#pragma once

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class ShareProvider;
}

namespace lumarex::ui {

// The album invitations the signed-in user received, as cards with an
// accept and a decline button, drawn anew at every change of the sharing
// state. Once on screen it starts one refresh and shows what the state
// holds meanwhile. An answer runs in the state holder: closing the dialog
// does not stop it, only its message is skipped. The task ends when the
// dialog has closed.
class AccountAlbumInvitationsDialog {
 public:
  static constexpr int kLoadingHeight = 160;
  static constexpr int kEmptyHeight = 180;
  static constexpr int kListMaxHeight = 360;
  static constexpr int kCardSpacing = 12;

  static Task<void> show(NavigatorKey key, ShareProvider& shares);
};

}  // namespace lumarex::ui
