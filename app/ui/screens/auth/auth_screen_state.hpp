#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <sigc++/sigc++.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "l10n/app_localizations.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// What an account screen shows for a failed request: the service's own
// words for its refusals (the first field error, else its message), nothing
// when the user refused that the account takes over the local library, and
// the generic text for everything else.
std::optional<std::string> authFailureText(const std::exception_ptr& failure, const AppLocalizations& texts);

// Gives one widget (and its inner parts) a style sheet of its own.
void styleWidget(Gtk::Widget& widget, const char* css);

// Lets a button's text wrap onto more lines, now and after every change of
// its text, so that a long translation never widens the form.
void wrapButtonLabel(Gtk::Button& button);

// Lets the text of a button with an icon give way (ending in "…") rather
// than widen the form when a long translation meets a narrow column. A
// wrapping text beside an icon would make the button tall instead.
void shrinkIconButtonLabel(Gtk::Button& button);

// Replaces every screen with a fresh sign-in screen "/".
void startOverAtSignIn(const NavigatorKey& key);

// Back from an account screen: closes `screen` when a route lies beneath
// it, else starts over at the sign-in screen.
void closeOrStartOver(const NavigatorKey& key, Gtk::Widget& screen);

// The habits every account screen shares. One request at a time: while
// busy, a thin pulsing bar shows and every control the screen handed in is
// disabled. An error line (error colour) and an info line (primary colour)
// show only while they hold text, always as plain text. Success messages go
// to the window's message bar, replacing the one shown. A screen starts its
// requests in a task scope of its own, so they end with it; a plain callback
// (an idle or frame callback) checks `alive()` instead.
class AuthScreenState {
 public:
  AuthScreenState(LocaleScope& scope, NavigatorKey key);
  ~AuthScreenState();
  AuthScreenState(const AuthScreenState&) = delete;
  AuthScreenState& operator=(const AuthScreenState&) = delete;

  LocaleScope& scope() const { return scope_; }
  const NavigatorKey& key() const { return key_; }
  const AppLocalizations& texts() const;

  // The parts the screen places in its form.
  Gtk::ProgressBar& progressBar() { return progress_; }
  Gtk::Label& errorLine() { return error_; }
  Gtk::Label& infoLine() { return info_; }
  // Disabled while busy; must live as long as this state. A button's text
  // wraps (wrapButtonLabel).
  void guard(Gtk::Widget& control);

  bool busy() const { return busy_; }
  void setBusy(bool busy);
  const std::string& error() const { return errorText_; }
  const std::string& info() const { return infoText_; }
  void setError(std::string text);
  void setInfo(std::string text);
  // The error line for a failed request, by authFailureText.
  void fail(const std::exception_ptr& failure);
  // A short message bar at the bottom of the window, in place of the one shown.
  void announce(std::string text);

  // Taken when a callback is set up, checked when it runs.
  LifeToken alive() const { return life_.token(); }

 private:
  bool pulse();

  LocaleScope& scope_;
  NavigatorKey key_;
  Gtk::ProgressBar progress_;
  Gtk::Label error_;
  Gtk::Label info_;
  std::vector<Gtk::Widget*> guarded_;
  bool busy_ = false;
  std::string errorText_;
  std::string infoText_;
  sigc::connection pulsing_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
