#pragma once

#include <gtkmm/box.h>

#include "ui/features/app_lock/app_lock_screen.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

// The page background with the app icon in the middle: what shows over the
// app while it is covered for privacy.
class PrivacyCover : public Gtk::Box {
 public:
  explicit PrivacyCover(Glib::RefPtr<Gdk::Pixbuf> icon);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  AppLockIcon icon_;
};

// Makes the app lock visible in the root's lock-gate layer: while the lock
// says locked, the lock screen covers every screen and dialog and nothing
// below takes a key, a click or the focus; else the privacy cover while the
// app is covered; else nothing. One lock screen serves every locked turn.
class AppLockGate {
 public:
  // `root` and everything in `services` must outlive the gate.
  AppLockGate(AppRoot& root, AppLockScreen::Services services);
  ~AppLockGate();
  AppLockGate(const AppLockGate&) = delete;
  AppLockGate& operator=(const AppLockGate&) = delete;

  AppLockScreen& screen() { return screen_; }

 private:
  void update();

  AppRoot& root_;
  DeviceAppLockProvider& lock_;
  AppLockScreen screen_;
  PrivacyCover cover_;
  sigc::connection changed_;
};

// The app layer that owns the gate: it passes its child through and keeps
// the gate, its timers and the wall clock as long as the app stands.
class AppLockGateHost : public Gtk::Box {
 public:
  // `lock` and `session` must outlive the host; no session: nobody is
  // signed in; `icon` may be null (the screen draws none).
  AppLockGateHost(Gtk::Widget& child, AppRoot& root, DeviceAppLockProvider& lock, const SignedInFacts* session,
                  Glib::RefPtr<Gdk::Pixbuf> icon);

 private:
  SignedOutFacts nobody_;
  SystemClock clock_;
  GLibTimers timers_;
  AppLockGate gate_;
};

}  // namespace lumarex::ui
