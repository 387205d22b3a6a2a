/*
 * Draws the lock screen and runs what the user can do on it: enter the PIN, forget it, recover a
 * lost lock, unlock the keyring. Its three faces are built once in the constructor; after that,
 * input and awaited answers change state_ and call rebuild(), which derives texts and visibility
 * from state_ and the lock. open() and close() bracket each locked turn and reset the state. Every
 * task checks open_ after its wait before it touches the state, because the screen may have closed
 * meanwhile. This class does not take itself away: the lock's change signal makes its owner do
 * that.
 */
#include "ui/features/app_lock/app_lock_screen.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "core/log.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/app_lock/pin_check_failure_message.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

constexpr int kIconSize = 72;
constexpr int kMaxWidth = 340;
constexpr int kTextChars = 36;

void prepareText(Gtk::Label& label, const char* role, const std::string& name) {
  label.set_name(name);
  label.set_line_wrap(true);
  // Breaks inside a word that is too long for a line, where wrapping at words alone would widen
  // the label.
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_max_width_chars(kTextChars);
  label.set_justify(Gtk::JUSTIFY_CENTER);
  label.get_style_context()->add_class(textRoleClass(role));
}

}  // namespace

// Null when the file cannot be read or decoded. That is only logged, since AppLockIcon can draw
// without an image.
Glib::RefPtr<Gdk::Pixbuf> loadAppLockIcon(const std::string& path) {
  try {
    return Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error& error) {
    log::warning("The app icon could not be read: " + std::string(error.what()));
    return {};
  }
}

AppLockIcon::AppLockIcon(Glib::RefPtr<Gdk::Pixbuf> image, int size) : image_(std::move(image)), size_(size) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
}

// Centres a square of size_ in the allocation and clips it to rounded corners. With size 72 in an
// allocation of 100 by 72, x is 14, y is 0 and the corner radius 14.4.
bool AppLockIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double x = (get_allocated_width() - size_) / 2.0;
  const double y = (get_allocated_height() - size_) / 2.0;
  const double r = size_ / 5.0;
  // Runs clockwise from the top right corner, as cairo's y axis points down; cairo joins the arcs
  // with the straight edges.
  cr->begin_new_sub_path();
  cr->arc(x + size_ - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + size_ - r, y + size_ - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + size_ - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
  cr->clip();
  // Without an image the rounded square is filled with the theme's primary colour.
  if (!image_) {
    setSourceColor(cr, themeColor(*this, "lumarex_primary"));
    cr->paint();
    return true;
  }
  // The larger ratio makes the image cover the square, and the overhang is cut evenly. An image of
  // 144 by 72 gives ratios 0.5 and 1, so the scale is 1 and the x offset (72 - 144) / 2 = -36.
  const double scale = std::max(double(size_) / image_->get_width(), double(size_) / image_->get_height());
  cr->translate(x + (size_ - image_->get_width() * scale) / 2, y + (size_ - image_->get_height() * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
  // Must follow set_source_pixbuf(), which installs a new pattern; the filter belongs to that
  // pattern.
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_BEST);
  cr->paint();
  return true;
}

// Both icons read services_.icon from the member, since the parameter has been moved from by then.
AppLockScreen::AppLockScreen(LocaleScope& scope, Services services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      services_(std::move(services)),
      pinIcon_(services_.icon, kIconSize),
      lostIcon_(services_.icon, kIconSize) {
  ensureComponentStyles();
  set_name("app-lock-screen");
  get_style_context()->add_class(css_class::page);
  // The box itself takes the focus, so that digits can be typed without a focused button or entry.
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
  bindAccessibleName(scope_, *this, [] { return std::string("app lock"); });
  auto texts = [this]() -> const AppLocalizations& { return catalogueOf(scope_); };

  // Never scrolls sideways; a window too low for the column scrolls it instead of cutting it off.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_propagate_natural_height(false);
  pack_start(scroller_, true, true);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_margin_top(24);
  column_.set_margin_bottom(24);
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  // Three key diameters plus 48 pixels, but no more than 340.
  column_.set_size_request(std::min(kMaxWidth, 3 * PinKey::kDiameter + 2 * 24), -1);
  scroller_.add(column_);

  // PIN entry.
  pinFace_.set_name("app-lock-pin-face");
  prepareText(pinTitle_, "titleLarge", "app-lock-title");
  prepareText(pinMessage_, "bodyMedium", "app-lock-message");
  // The pad's keys go through the same type() and erase() as the keyboard, so both obey the same
  // limits.
  pad_ = std::make_unique<PinPad>(
      scope_, [texts] { return texts().deleteConfirmAction(); }, [this](char digit) { type(digit); },
      [this] { erase(); });
  forgotButton_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockForgotPinAction(); }, BaseButtonTone::ghost,
      [this] {
        state_.forgotOpen = true;
        rebuild();
      });
  forgotButton_->set_name("app-lock-forgot");
  forgotButton_->set_halign(Gtk::ALIGN_CENTER);
  keyringButton_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockUnlockKeyringAction(); }, BaseButtonTone::secondary,
      [this] { tasks_.start(unlockKeyring(), "Unlocking the keyring failed"); }, "changes-allow-symbolic");
  keyringButton_->set_name("app-lock-unlock-keyring");
  keyringButton_->set_halign(Gtk::ALIGN_CENTER);
  keyringProgress_.set_name("app-lock-unlocking-keyring");
  pinFace_.pack_start(pinIcon_, false, false);
  pinFace_.pack_start(pinTitle_, false, false);
  pinFace_.pack_start(pinMessage_, false, false);
  pinFace_.pack_start(*keyringButton_, false, false);
  pinFace_.pack_start(keyringProgress_, false, false);
  pinFace_.pack_start(dots_, false, false, 8);
  pinFace_.pack_start(*pad_, false, false);
  pinFace_.pack_start(*forgotButton_, false, false);

  // Forgotten PIN.
  forgotFace_.set_name("app-lock-forgot-face");
  prepareText(forgotTitle_, "titleLarge", "app-lock-forgot-title");
  prepareText(forgotMessage_, "bodyMedium", "app-lock-forgot-message");
  prepareText(forgotFailed_, "bodyMedium", "app-lock-forget-failed");
  setError(forgotFailed_, true);
  forgotProgress_.set_name("app-lock-forgetting");
  // This button and the next both run forget(). rebuild() shows the one whose wording fits the
  // session.
  forgetSignOut_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockForgotConfirmSignOut(); }, BaseButtonTone::danger,
      [this] { tasks_.start(forget(), "Forgetting the PIN failed"); });
  forgetSignOut_->set_name("app-lock-forget-sign-out");
  forgetReset_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockForgotConfirmReset(); }, BaseButtonTone::danger,
      [this] { tasks_.start(forget(), "Forgetting the PIN failed"); });
  forgetReset_->set_name("app-lock-forget-reset");
  forgotCancel_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().cancelButton(); }, BaseButtonTone::ghost,
      [this] {
        state_.forgotOpen = false;
        rebuild();
      });
  forgotCancel_->set_name("app-lock-forgot-cancel");
  forgotActions_.set_halign(Gtk::ALIGN_CENTER);
  for (BaseButton* button : {forgetSignOut_.get(), forgetReset_.get(), forgotCancel_.get()})
    button->set_halign(Gtk::ALIGN_CENTER);
  forgotActions_.pack_start(*forgetSignOut_, false, false);
  forgotActions_.pack_start(*forgetReset_, false, false);
  forgotActions_.pack_start(*forgotCancel_, false, false);
  forgotFace_.pack_start(forgotTitle_, false, false);
  forgotFace_.pack_start(forgotMessage_, false, false);
  forgotFace_.pack_start(forgotFailed_, false, false);
  forgotFace_.pack_start(forgotProgress_, false, false);
  forgotFace_.pack_start(forgotActions_, false, false);

  // Lost lock.
  lostFace_.set_name("app-lock-lost-face");
  prepareText(lostTitle_, "titleLarge", "app-lock-lost-title");
  prepareText(lostMessage_, "bodyMedium", "app-lock-lost-message");
  prepareText(lostFailed_, "bodyMedium", "app-lock-lost-failed");
  setError(lostFailed_, true);
  lostProgress_.set_name("app-lock-recovering");
  lostDevice_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockLostDeviceAction(); }, BaseButtonTone::primary,
      [this] { tasks_.start(recoverLost(), "Recovering the lost lock failed"); }, "changes-allow-symbolic");
  lostDevice_->set_name("app-lock-lost-device");
  lostReset_ = std::make_unique<BaseButton>(
      scope_, [texts] { return texts().appLockLostResetAction(); }, BaseButtonTone::ghost,
      [this] {
        state_.forgotOpen = true;
        rebuild();
      });
  lostReset_->set_name("app-lock-lost-reset");
  lostActions_.set_halign(Gtk::ALIGN_CENTER);
  for (BaseButton* button : {lostDevice_.get(), lostReset_.get()}) button->set_halign(Gtk::ALIGN_CENTER);
  lostActions_.pack_start(*lostDevice_, false, false);
  lostActions_.pack_start(*lostReset_, false, false);
  lostFace_.pack_start(lostIcon_, false, false);
  lostFace_.pack_start(lostTitle_, false, false);
  lostFace_.pack_start(lostMessage_, false, false);
  lostFace_.pack_start(lostFailed_, false, false);
  lostFace_.pack_start(lostProgress_, false, false);
  lostFace_.pack_start(lostActions_, false, false);

  // Each face is shown with its children first and marked afterwards, because show_all() does
  // nothing on a marked widget. The mark keeps the scroller's show_all() from revealing all three
  // faces at once.
  for (Gtk::Box* face : {&pinFace_, &forgotFace_, &lostFace_}) {
    face->set_halign(Gtk::ALIGN_CENTER);
    face->set_valign(Gtk::ALIGN_CENTER);
    face->show_all();
    face->set_no_show_all(true);
    column_.pack_start(*face, true, true);
  }
  scroller_.show_all();

  lockChanged_ = services_.lock.signal_changed().connect([this] { rebuild(); });
  sessionChanged_ = const_cast<SignedInFacts&>(services_.session).signal_changed().connect([this] { rebuild(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild(); });
  // Sets the first texts and visibility; until here every child of a face counts as shown.
  rebuild();
}

// The callbacks capture this and would otherwise run on a destroyed screen.
AppLockScreen::~AppLockScreen() {
  lockChanged_.disconnect();
  sessionChanged_.disconnect();
  localeChanged_.disconnect();
  wipeEntry();
}

// The two style classes exclude each other, so one is removed whenever the other is added.
void AppLockScreen::setError(Gtk::Label& label, bool error) {
  auto style = label.get_style_context();
  if (error) {
    style->remove_class(css_class::muted);
    style->add_class(component_class::errorText);
  } else {
    style->remove_class(component_class::errorText);
    style->add_class(css_class::muted);
  }
}

// Overwrites the digits first, because clear() only resets the length and leaves the characters in
// the buffer.
void AppLockScreen::wipeEntry() {
  std::fill(state_.entry.begin(), state_.entry.end(), '\0');
  state_.entry.clear();
}

// Does nothing when already open, so a repeated call cannot discard digits. The entry is wiped
// before the state is replaced, as the assignment may let go of the old buffer with the digits in
// it.
void AppLockScreen::open() {
  if (open_) return;
  wipeEntry();
  state_ = AppLockScreenState{};
  open_ = true;
  keysDown_.clear();
  // Comes after open_ is set, since the ticker stops itself on a closed screen.
  startTickerIfWaiting();
  rebuild();
  grab_focus();
  // The focus is asked for again after a frame, in case the screen could not take it yet.
  tasks_.start(focusAfterFirstFrame(), "Focusing the lock screen failed");
}

void AppLockScreen::close() {
  if (!open_) return;
  // Set first: tasks still waiting read it when they resume and then leave the fresh state alone.
  open_ = false;
  ticker_.cancel();
  wipeEntry();
  state_ = AppLockScreenState{};
  keysDown_.clear();
  rebuild();
}

Task<void> AppLockScreen::focusAfterFirstFrame() {
  co_await afterFrame(*this);
  if (open_) takeFocusUnlessInside();
}

void AppLockScreen::takeFocusUnlessInside() {
  // A face button the user moved to keeps the focus; keys still reach the
  // screen through it.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // get_toplevel() answers the topmost widget even when that is no window. The focus then has to
  // wait for on_map().
  if (window == nullptr) return;
  Gtk::Widget* focus = window->get_focus();
  if (focus == nullptr || (focus != this && !focus->is_ancestor(*this))) grab_focus();
}

void AppLockScreen::on_map() {
  Gtk::Box::on_map();
  // Shown before its window was: the focus comes with the window.
  if (open_) takeFocusUnlessInside();
}

// Digits are dropped while a check runs or a wait is on. The first one after a failure clears its
// message.
void AppLockScreen::type(char digit) {
  if (state_.busy || waiting()) return;
  state_.outcome.reset();
  state_.entry.push_back(digit);
  // The last digit starts the check without a confirm key: with a length of 4, the fourth does.
  // The task gets its own copy, and the entry stays so that the dots remain filled meanwhile.
  if (static_cast<int>(state_.entry.size()) >= services_.lock.pinLength()) {
    tasks_.start(unlockWith(state_.entry), "The PIN check failed");
  }
  rebuild();
}

void AppLockScreen::erase() {
  if (state_.busy || state_.entry.empty()) return;
  // Overwritten before it is removed, for the same reason as in wipeEntry().
  state_.entry.back() = '\0';
  state_.entry.pop_back();
  rebuild();
}

// Shows the busy state, asks the lock and turns the answer into a message. An exception counts as
// unavailable.
Task<void> AppLockScreen::unlockWith(std::string pin) {
  state_.busy = true;
  rebuild();
  PinCheckOutcome outcome = PinCheckOutcome::unavailable;
  try {
    outcome = co_await services_.lock.unlockWithPin(pin);
  } catch (const std::exception& error) {
    log::warning("The PIN check failed: " + std::string(error.what()));
  }
  // This copy is wiped before the check of open_, so that it happens also when the screen has
  // closed during the wait.
  std::fill(pin.begin(), pin.end(), '\0');
  if (!open_) co_return;
  state_.busy = false;
  // The entry is emptied after every answer, so a new try starts from the first digit.
  wipeEntry();
  if (outcome == PinCheckOutcome::accepted) {
    state_.outcome.reset();
  } else {
    state_.outcome = outcome;
  }
  // A refused PIN may have begun a waiting time, which the message has to count down.
  startTickerIfWaiting();
  rebuild();
}

// Only a failure resets the flags here. After a success the progress stays until close() replaces
// the state, so the buttons do not come back in between.
Task<void> AppLockScreen::forget() {
  state_.forgetting = true;
  state_.forgetFailed = false;
  rebuild();
  try {
    co_await services_.lock.forgetPin();
  } catch (const std::exception& error) {
    log::warning("Forgetting the PIN failed: " + std::string(error.what()));
    if (!open_) co_return;
    state_.forgetting = false;
    state_.forgetFailed = true;
    rebuild();
  }
}

// A refusal and an exception look the same to the user: both set recoverFailed and bring the
// actions back.
Task<void> AppLockScreen::recoverLost() {
  state_.recovering = true;
  state_.recoverFailed = false;
  rebuild();
  bool ok = false;
  try {
    ok = co_await services_.lock.recoverLostLock(catalogueOf(scope_).appLockBiometricReason());
  } catch (const std::exception& error) {
    log::warning("Recovering the lost lock failed: " + std::string(error.what()));
  }
  if (!open_) co_return;
  state_.recovering = false;
  state_.recoverFailed = !ok;
  rebuild();
}

Task<void> AppLockScreen::unlockKeyring() {
  // The button is hidden while this runs; the check also stops a second start that comes before
  // that.
  if (state_.unlockingKeyring) co_return;
  state_.unlockingKeyring = true;
  state_.keyringStillLocked = false;
  state_.outcome.reset();
  rebuild();
  bool readable = false;
  try {
    readable = co_await services_.lock.unlockKeyring();
  } catch (const std::exception& error) {
    log::warning("Unlocking the keyring failed: " + std::string(error.what()));
  }
  if (!open_) co_return;
  state_.unlockingKeyring = false;
  // Asks the lock again, because it may have become readable although this attempt answered no;
  // then there is nothing to report.
  state_.keyringStillLocked = !readable && services_.lock.unreadable();
  rebuild();
}

// Cancels the old ticker first, so no more than one runs. It redraws every second, as the
// remaining time changes without any signal.
void AppLockScreen::startTickerIfWaiting() {
  ticker_.cancel();
  if (!waiting()) return;
  ticker_ = services_.timers.every(std::chrono::seconds(1), [this] {
    // Read before the redraw, so the tick that finds the wait over still rebuilds once, which
    // takes the waiting text away and makes the pad active again, and only then stops.
    const bool over = !open_ || !waiting();
    rebuild();
    if (over) ticker_.cancel();
  });
}

// The order is the priority: the last failed try, an unreadable lock, changed biometrics, a wait
// still running, then the plain request. A running wait hides the biometrics note until it is
// over.
std::string AppLockScreen::message() const {
  const AppLocalizations& texts = catalogueOf(scope_);
  if (state_.outcome) {
    return pinCheckFailureMessage(texts, services_.lock, services_.clock, *state_.outcome, signedIn());
  }
  if (services_.lock.unreadable()) {
    return state_.keyringStillLocked ? texts.appLockKeyringStillLocked() : texts.appLockKeyringLockedMessage();
  }
  if (services_.lock.biometricsChanged() && !waiting()) return texts.appLockBiometricsChanged();
  if (waiting()) {
    return pinCheckFailureMessage(texts, services_.lock, services_.clock, PinCheckOutcome::waiting, signedIn());
  }
  return texts.appLockEnterPin();
}

// Derives every text and visibility from the present state and changes none of it, so it can
// follow any change. Exactly one face shows: the forgotten PIN when opened, else the lost lock,
// else the PIN entry.
void AppLockScreen::rebuild() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const bool lost = services_.lock.lost();
  pinFace_.set_visible(!state_.forgotOpen && !lost);
  forgotFace_.set_visible(state_.forgotOpen);
  lostFace_.set_visible(!state_.forgotOpen && lost);

  // PIN entry.
  pinTitle_.set_text(texts.appLockLockedTitle());
  pinMessage_.set_text(message());
  // Drawn as an error only after a failed try or a failed keyring unlock. A wait found when the
  // screen opens is shown muted.
  setError(pinMessage_, state_.outcome.has_value() || (state_.keyringStillLocked && services_.lock.unreadable()));
  const bool keyringLocked = services_.lock.unreadable();
  keyringButton_->set_visible(keyringLocked && !state_.unlockingKeyring);
  keyringProgress_.set_visible(keyringLocked && state_.unlockingKeyring);
  // The spinner runs only while it can be seen.
  if (keyringLocked && state_.unlockingKeyring) {
    keyringProgress_.start();
  } else {
    keyringProgress_.stop();
  }
  dots_.show(services_.lock.pinLength(), static_cast<int>(state_.entry.size()), state_.outcome.has_value());
  pad_->setActive(!state_.busy && !waiting());

  // Forgotten PIN.
  forgotTitle_.set_text(texts.appLockForgotPinAction());
  // The message and the button below depend on the same session state, so the text describes what
  // the visible button does.
  forgotMessage_.set_text(signedIn() ? texts.appLockForgotSignedInMessage() : texts.appLockForgotSignedOutMessage());
  setError(forgotMessage_, false);
  forgotFailed_.set_text(texts.appLockForgetFailed());
  forgotFailed_.set_visible(state_.forgetFailed);
  forgotProgress_.set_visible(state_.forgetting);
  if (state_.forgetting) {
    forgotProgress_.start();
  } else {
    forgotProgress_.stop();
  }
  forgotActions_.set_visible(!state_.forgetting);
  forgetSignOut_->set_visible(signedIn());
  forgetReset_->set_visible(!signedIn());

  // Lost lock.
  lostTitle_.set_text(texts.appLockLostTitle());
  lostMessage_.set_text(services_.lock.deviceAuthAvailable() ? texts.appLockLostMessage()
                                                             : texts.appLockLostNoDeviceMessage());
  setError(lostMessage_, false);
  lostFailed_.set_text(texts.appLockLostDeviceFailed());
  lostFailed_.set_visible(state_.recoverFailed);
  lostProgress_.set_visible(state_.recovering);
  if (state_.recovering) {
    lostProgress_.start();
  } else {
    lostProgress_.stop();
  }
  lostActions_.set_visible(!state_.recovering);
  // Without device authentication only the reset is left, and the message above changes to match.
  lostDevice_->set_visible(services_.lock.deviceAuthAvailable());
}

bool AppLockScreen::on_key_press_event(GdkEventKey* event) {
  // GDK reports a held key as presses without releases in between.
  const bool repeat = !keysDown_.insert(event->hardware_keycode).second;
  // The key was noted before this return, so one held down while the forgotten-PIN face closes
  // does not type a digit by repeating.
  if (!open_ || state_.forgotOpen) return Gtk::Box::on_key_press_event(event);
  // Gives the same character for a digit on the top row and on the keypad, and 0 for keys without
  // one.
  const guint32 character = gdk_keyval_to_unicode(event->keyval);
  // Digits with Ctrl, Alt or Super are left to the default handling.
  const bool plain = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) == 0;
  if (plain && character >= '0' && character <= '9') {
    // A repeated digit is swallowed but not typed, so holding a key enters it once.
    if (!repeat) type(static_cast<char>(character));
    return true;
  }
  // Repeats are let through here, so holding Backspace empties the entry.
  if (event->keyval == GDK_KEY_BackSpace) {
    erase();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

bool AppLockScreen::on_key_release_event(GdkEventKey* event) {
  // Matched by hardware code, because the key value can change between press and release, for
  // example when Shift is let go first.
  keysDown_.erase(event->hardware_keycode);
  return Gtk::Box::on_key_release_event(event);
}

bool AppLockScreen::on_focus_out_event(GdkEventFocus* event) {
  // A key let go while the focus was elsewhere sends no release here; left
  // in the set, its next press would count as a repeat and type nothing.
  keysDown_.clear();
  return Gtk::Box::on_focus_out_event(event);
}

// Paints the page background over the whole allocation before the children are drawn on it.
bool AppLockScreen::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
