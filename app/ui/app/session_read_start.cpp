/*
 * Holds the start on a plain page until the stored token has been read, then swaps in the real
 * start page. page() arms two triggers, the provider's change signal and a timer, and whichever
 * comes first leads to giveWay(), which disarms both and replaces the plain route in the
 * navigator's stack.
 */
#include "ui/app/session_read_start.hpp"

#include <gtkmm/box.h>

#include <memory>

#include "core/async.hpp"
#include "core/log.hpp"
#include "providers/auth_provider.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

SessionReadStart::SessionReadStart(Services services) : services_(std::move(services)) {}

SessionReadStart::~SessionReadStart() {
  // The slot captures this, so the connection must end with the object.
  sessionChanged_.disconnect();
}

bool SessionReadStart::waitsFor(const AuthProvider& auth) {
  return auth.readingStoredToken() && auth.user().has_value();
}

RouteConfig SessionReadStart::page() {
  RouteConfig config;
  config.build = [](Route&) {
    auto page = std::make_unique<Gtk::Box>();
    page->set_name(kPageName);
    return page;
  };
  config.transition = std::chrono::milliseconds(0);
  config.reverseTransition = std::chrono::milliseconds(0);
  // Another call while the wait is on still returns a page but does not connect the signal or
  // start the timer twice.
  if (!waiting_) {
    waiting_ = true;
    sessionChanged_ = services_.auth.signal_changed().connect([this] { onSessionChanged(); });
    delay_ = services_.timers.once(kLockedFaceDelay, [this] {
      log::message("The keyring has not answered yet; showing the locked session");
      giveWay();
    });
  }
  return config;
}

void SessionReadStart::onSessionChanged() {
  // A change that leaves the read still running is ignored.
  if (!services_.auth.readingStoredToken()) giveWay();
}

void SessionReadStart::giveWay() {
  if (!waiting_) return;
  // Cleared before the triggers are disarmed, so a late signal or timer finds the wait over and
  // returns.
  waiting_ = false;
  sessionChanged_.disconnect();
  delay_.cancel();
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) return;
  // The plain page is replaced where it is: whatever opened above it (a
  // file handed over from outside) stays.
  const Route* plain = nullptr;
  for (const Route* route : navigator->stack()) {
    if (route->view() != nullptr && route->view()->get_name() == kPageName) plain = route;
  }
  if (plain == nullptr) return;
  std::optional<RouteConfig> start = services_.startPage ? services_.startPage() : std::nullopt;
  if (!start) return;
  start->transition = std::chrono::milliseconds(0);
  spawn(navigator->replace(*plain, std::move(*start)), "The start page failed");
}

}  // namespace lumarex::ui
