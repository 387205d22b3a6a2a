#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/timers.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// A transient message at the bottom of the window.
struct SnackBar {
  std::string text;
  std::optional<std::string> actionLabel;
  std::function<void()> onAction;
  std::chrono::milliseconds duration{4000};
  // The space below the message; a full-screen view raises it above its
  // own bars.
  int bottomMargin = kDefaultMargin;
  // Stays past its duration until its action is taken, the user dismisses
  // it or another message replaces it: for offers the user may want to
  // read at leisure.
  bool persistent = false;

  static constexpr int kDefaultMargin = 16;
};

// The bottom margin of the messages of a full-screen media view (the viewer,
// the photo book): clear of its bars while they show, else close to the
// edge.
constexpr int viewerMessageBottomMargin(bool barsVisible) {
  return barsVisible ? 128 : 24;
}

// Shows one message at a time; later ones wait their turn. A message goes
// after its duration (a persistent one not), when its action is taken, or
// when hidden; a persistent message has a button that dismisses it.
class SnackBarHost : public Gtk::EventBox {
 public:
  // `scope` names the dismiss button in its language; English when null.
  explicit SnackBarHost(Timers& timers, LocaleScope* scope = nullptr);
  ~SnackBarHost() override;

  void show(SnackBar message);
  // Hides the message on screen and shows this one at once, ahead of the
  // waiting ones: how the outcome of a user's action is reported.
  void showInstead(SnackBar message);
  // Hides the message on screen; the next waiting one follows.
  void hideCurrent();
  // Hides the message on screen and drops the waiting ones.
  void clear();
  const SnackBar* current() const { return current_ ? &*current_ : nullptr; }
  std::size_t waiting() const { return queue_.size(); }

 private:
  void showNext();

  Timers& timers_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label text_;
  Gtk::Button action_;
  Gtk::Button dismiss_;
  std::optional<SnackBar> current_;
  std::deque<SnackBar> queue_;
  Timer timer_;
};

}  // namespace lumarex::ui
