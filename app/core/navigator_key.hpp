#pragma once

#include <memory>

namespace lumarex::ui {

class Navigator;
class SnackBarHost;

// The one global handle of the app's navigator. Copies share it; `mounted()`
// is true while the navigator it names exists.
//
// It names the UI's classes but includes none of them, so start-up can make
// the key and hand it on before any widget exists. The navigator attaches
// itself to the key, and `messenger()` is defined with it in the UI library.
class NavigatorKey {
 public:
  NavigatorKey() : slot_(std::make_shared<Slot>()) {}
  bool mounted() const { return slot_->navigator != nullptr; }
  // The navigator, or null when it is not mounted.
  Navigator* navigator() const { return slot_->navigator; }
  // The message host above the navigator, or null.
  SnackBarHost* messenger() const;

 private:
  friend class Navigator;
  struct Slot {
    Navigator* navigator = nullptr;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace lumarex::ui
