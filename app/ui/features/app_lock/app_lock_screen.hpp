#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "ui/features/app_lock/pin_pad.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// What the lock screen holds between its rebuilds while the app stays locked.
struct AppLockScreenState {
  std::string entry;                       // the digits typed so far
  bool busy = false;                       // a PIN check runs
  std::optional<PinCheckOutcome> outcome;  // the last failure, shown until the next digit
  bool forgotOpen = false;
  bool forgetting = false;
  bool forgetFailed = false;
  bool recovering = false;
  bool recoverFailed = false;
  bool unlockingKeyring = false;    // the keyring's unlock runs, asked for by the user
  bool keyringStillLocked = false;  // the last unlock left the record unreadable
  bool operator==(const AppLockScreenState&) const = default;
};

// The app icon, drawn at a fixed size; a rounded square in the primary
// colour when the picture cannot be read.
class AppLockIcon : public Gtk::DrawingArea {
 public:
  AppLockIcon(Glib::RefPtr<Gdk::Pixbuf> image, int size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
  int size_;
};

// The picture the lock screen and the privacy cover show; `path` is the
// shipped "assets/icon.png". Null when it cannot be read.
Glib::RefPtr<Gdk::Pixbuf> loadAppLockIcon(const std::string& path);

// The screen over the locked app. Three faces: the PIN entry with its pad
// and the wait countdown, the forgotten-PIN confirmation, and the lost lock.
// While the record cannot be read (a locked keyring), the PIN entry says so
// and offers to unlock the keyring: the keyring's prompt shows only then.
// It holds the keyboard focus while shown: digits type, Backspace erases,
// every other key is passed on. The typed digits never outlive the screen's
// turn: they are wiped when it closes.
class AppLockScreen : public Gtk::Box {
 public:
  struct Services {
    // All must outlive the screen.
    DeviceAppLockProvider& lock;
    const SignedInFacts& session;
    const Clock& clock;
    Timers& timers;
    Glib::RefPtr<Gdk::Pixbuf> icon;
  };

  AppLockScreen(LocaleScope& scope, Services services);
  ~AppLockScreen() override;

  // The gate shows the screen (fresh fields) and takes it away again.
  void open();
  void close();
  bool isOpen() const { return open_; }

  const AppLockScreenState& state() const { return state_; }
  // What the message line says now.
  std::string message() const;
  bool tickerRuns() const { return ticker_.active(); }

  // The PIN operations, also reached by the pad and the keyboard.
  void type(char digit);
  void erase();

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_key_release_event(GdkEventKey* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;

 private:
  void takeFocusUnlessInside();
  Task<void> unlockWith(std::string pin);
  Task<void> forget();
  Task<void> recoverLost();
  Task<void> unlockKeyring();
  Task<void> focusAfterFirstFrame();
  void startTickerIfWaiting();
  void rebuild();
  void wipeEntry();
  bool signedIn() const { return services_.session.signedIn(); }
  bool waiting() const { return services_.lock.waitUntil().has_value(); }
  static void setError(Gtk::Label& label, bool error);

  LocaleScope& scope_;
  Services services_;
  AppLockScreenState state_;
  bool open_ = false;
  Timer ticker_;
  std::set<guint16> keysDown_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};

  // PIN entry.
  Gtk::Box pinFace_{Gtk::ORIENTATION_VERTICAL, 16};
  AppLockIcon pinIcon_;
  Gtk::Label pinTitle_;
  Gtk::Label pinMessage_;
  PinDots dots_;
  std::unique_ptr<PinPad> pad_;
  std::unique_ptr<BaseButton> keyringButton_;
  Gtk::Spinner keyringProgress_;
  std::unique_ptr<BaseButton> forgotButton_;

  // Forgotten PIN.
  Gtk::Box forgotFace_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label forgotTitle_;
  Gtk::Label forgotMessage_;
  Gtk::Label forgotFailed_;
  Gtk::Spinner forgotProgress_;
  Gtk::Box forgotActions_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<BaseButton> forgetSignOut_;
  std::unique_ptr<BaseButton> forgetReset_;
  std::unique_ptr<BaseButton> forgotCancel_;

  // Lost lock.
  Gtk::Box lostFace_{Gtk::ORIENTATION_VERTICAL, 16};
  AppLockIcon lostIcon_;
  Gtk::Label lostTitle_;
  Gtk::Label lostMessage_;
  Gtk::Label lostFailed_;
  Gtk::Spinner lostProgress_;
  Gtk::Box lostActions_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<BaseButton> lostDevice_;
  std::unique_ptr<BaseButton> lostReset_;

  sigc::connection lockChanged_;
  sigc::connection sessionChanged_;
  sigc::connection localeChanged_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
