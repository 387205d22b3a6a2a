#pragma once

#include <gtkmm/box.h>

#include <optional>
#include <string>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/account/two_factor/two_factor_ui_services.hpp"

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// The answer of the set-up offer; none when it was dismissed.
enum class SuggestionAnswer { setUp, later, stopReminding };

// The layer around the app that makes a session's first 2-step status load,
// announces a pending removal of 2-step verification once per session token,
// and offers the set-up when the service suggests it, at most once per
// session token. It shows nothing of its own; its dialogs open on the
// navigator after the current frame, one at a time.
class TwoFactorSuggestionHost : public Gtk::Box {
 public:
  // `auth` and the services' provider must outlive the host.
  TwoFactorSuggestionHost(Gtk::Widget& child, AuthProvider& auth, TwoFactorUiServices services);
  ~TwoFactorSuggestionHost() override;

  bool showing() const { return showing_; }
  bool suggestionHandled() const { return suggestionHandled_; }
  bool removalAnnounced() const { return removalAnnounced_; }

 private:
  void evaluate();
  bool signedIn() const;
  Task<void> loadAfterFrame();
  Task<void> announce();
  Task<void> offer();

  AuthProvider& auth_;
  TwoFactorUiServices services_;
  bool showing_ = false;
  bool suggestionHandled_ = false;
  bool removalAnnounced_ = false;
  std::optional<std::string> lastToken_;
  // A step queued for after the frame and not run yet.
  bool loadQueued_ = false;
  bool dialogQueued_ = false;
  sigc::connection authChanged_;
  sigc::connection twoFactorChanged_;
  // Guards the offer, which runs on its own.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
