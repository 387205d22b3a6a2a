#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <functional>
#include <memory>

#include "core/navigator_key.hpp"
#include "ui/features/sync_status/sync_indicator_state.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class SignedInFacts;
class SyncStatusSource;
}  // namespace lumarex

namespace lumarex::ui {

class SpinningSyncIcon;

// What the indicator reads and what its warnings open. A `sync` that is not
// offered: no sync engine, the indicator shows nothing. `signedIn` null: no
// session can have been ended by the service. Both must outlive the
// indicator.
struct SyncStatusIndicatorServices {
  NavigatorKey key;
  SyncStatusSource& sync;
  const SignedInFacts* signedIn = nullptr;
  // Opens the notice that the service ended the session.
  std::function<void()> openServerSignOutNotice;
  // Opens the camera-album question (from the problem dialog).
  std::function<void()> openCameraAlbumQuestion;
};

// The sync state button of the top bar and the album headers: a turning
// icon while syncing, a warning that opens the sign-out notice or the sync
// problem dialog, else nothing or an empty box `reservedWidth` wide (with
// `reserveSpace`). Rebuilds when the sync engine or the signed-in state
// notifies. Shows and hides itself (`show_all` of a parent leaves it
// alone). Widget name "sync-status-indicator"; its button
// "sync-status-button".
class SyncStatusIndicator : public Gtk::Box {
 public:
  static constexpr int kButtonSize = 36;

  SyncStatusIndicator(LocaleScope& scope, SyncStatusIndicatorServices services, bool reserveSpace,
                      double reservedWidth);
  ~SyncStatusIndicator() override;

  SyncIndicatorState state() const { return state_; }

 private:
  void rebuild();
  void onPressed();
  void applyTexts();
  bool serverEndedSession() const;

  LocaleScope& scope_;
  SyncStatusIndicatorServices services_;
  bool reserveSpace_;
  double reservedWidth_;
  SyncIndicatorState state_ = SyncIndicatorState::nothing;
  bool built_ = false;
  Gtk::Button button_;
  Gtk::Image warning_;
  std::unique_ptr<SpinningSyncIcon> spinner_;
  sigc::connection syncChanged_;
  sigc::connection sessionChanged_;
  sigc::connection localeChanged_;
};

}  // namespace lumarex::ui
