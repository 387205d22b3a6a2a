/*
 * Builds the three PIN dialogs: choosing or changing a PIN, turning the lock off, and proving the
 * PIN for a caller's own check. Each show function builds a PinDialogContent in a route, adds
 * fields, error line, submit and buttons to it, and passes it to frame(). A submit runs as a task
 * of the content: it validates locally, sets the busy state, awaits the check, then closes the
 * route with a result or shows an error and lets the user try again. The show function wakes with
 * that result and turns an empty one into none or false.
 */
#include "ui/features/app_lock/app_lock_pin_dialogs.hpp"

#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "core/log.hpp"
#include "core/task_scope.hpp"
#include "services/app_lock/pin_hash.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/app_lock/pin_check_failure_message.hpp"
#include "ui/features/app_lock/pin_field.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The shared part of the three dialogs: the error line, the busy state that
// disables every action and Enter, and closing with a result. Its submits
// wait in its own scope: a check whose answer arrives after the dialog went
// is ignored, while the lock finishes what the check started.
class PinDialogContent : public Gtk::Box {
 public:
  PinDialogContent(Route& route, Navigator& navigator, AppLockDialogServices services)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()),
        services_(services) {
    ensureComponentStyles();
    get_style_context()->add_class(css_class::dialogContent);
    error_.set_name("app-lock-dialog-error");
    error_.set_xalign(0);
    error_.set_line_wrap(true);
    error_.set_max_width_chars(40);
    error_.get_style_context()->add_class(component_class::errorText);
    // Hidden until showError() shows it, also when the dialog around it is shown with show_all().
    error_.set_no_show_all(true);
    localeChanged_ = scope_.signal_changed().connect([this] {
      // Empty until the first error, and calling an empty function would throw.
      if (errorText_) error_.set_text(errorText_());
    });
  }
  // The callback captures this, so it must end with the content.
  ~PinDialogContent() override { localeChanged_.disconnect(); }

  LocaleScope& scope() { return scope_; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

  // A muted line of text.
  Gtk::Label& addHint(const std::string& name, TextSource text) {
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_name(name);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(40);
    label->get_style_context()->add_class(css_class::muted);
    bindLabel(scope_, *label, std::move(text));
    pack_start(*label, false, false);
    return *label;
  }
  // Fields appear in the order they are added. The returned reference stays good when more are
  // added, because the vector holds pointers and the fields themselves do not move.
  PinField& addField(const std::string& name, TextSource label, bool autofocus, bool submits) {
    // Stays empty for a field that does not submit, so Enter there runs nothing from here.
    std::function<void()> onEnter;
    if (submits) onEnter = [this] { submitUnlessBusy(); };
    fields_.push_back(std::make_unique<PinField>(scope_, std::move(label), autofocus, std::move(onEnter)));
    PinField& field = *fields_.back();
    field.set_name(name);
    // The entry gets a name of its own, such as "app-lock-pin-entry" inside "app-lock-pin".
    field.entry().set_name(name + "-entry");
    pack_start(field, false, false);
    return field;
  }
  void addErrorLine() { pack_start(error_, false, false); }
  // Actions must be added before frame() hands the list to the dialog. The same list is what
  // setBusy() disables, Cancel included.
  BaseButton* addAction(const std::string& name, TextSource label, BaseButtonTone tone, std::function<void()> run) {
    auto* button = Gtk::manage(new BaseButton(scope_, std::move(label), tone, std::move(run)));
    button->set_name(name);
    actions_.push_back(button);
    return button;
  }
  const std::vector<Gtk::Widget*>& actions() const { return actions_; }

  void setSubmit(std::function<void()> submit) { submit_ = std::move(submit); }
  // Enter reaches this without a button, so disabling the buttons is not enough to stop a second
  // submit while one is waiting.
  void submitUnlessBusy() {
    if (!busy_ && submit_) submit_();
  }

  void setBusy(bool busy) {
    busy_ = busy;
    for (Gtk::Widget* action : actions_) action->set_sensitive(!busy);
  }
  bool busy() const { return busy_; }
  // The error line; its text follows a change of language.
  void showError(TextSource text) {
    // The function is kept, not just its text, so that the line can be written again in another
    // language. It may run long after the submit that set it has ended, so it must capture by
    // value whatever that submit owned.
    errorText_ = std::move(text);
    error_.set_text(errorText_());
    error_.show();
  }
  // The route may have gone while a check was waiting, or been closed by another action. route_ is
  // dereferenced only after the navigator has confirmed that it still holds it, which makes a late
  // close do nothing.
  void close(RouteResult result) {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, std::move(result));
  }
  // Starts a submit that waits as long as the dialog is there.
  void start(Task<void> task, std::string label) { tasks_.start(std::move(task), std::move(label)); }

  // The failure text of a check outcome, worded for the session noted when
  // the submit started.
  std::string failureText(PinCheckOutcome outcome, bool signedIn) const {
    return pinCheckFailureMessage(texts(), services_.lock, services_.clock, outcome, signedIn);
  }
  const AppLockDialogServices& services() const { return services_; }

  // Runs a check on `pin` with the rules the disable and proof dialogs
  // share: an unacceptable PIN never reaches `check`; accepted closes with
  // true, signed out with false; anything else shows why and empties the field.
  Task<void> checkAndClose(PinField& field, std::function<Task<PinCheckOutcome>(std::string)> check,
                           std::optional<std::string> unavailableMessage) {
    // Noted before the wait, because the session may change while the check runs and the message
    // should fit the state in which the user submitted.
    const bool signedIn = services_.session.signedIn();
    std::string pin = field.text();
    // Returns before the busy state is set, so the dialog stays usable, and the field keeps its
    // text.
    if (!isAcceptableAppLockPin(pin)) {
      showError([this] { return texts().appLockEnterPin(); });
      co_return;
    }
    setBusy(true);
    // Stands when the check throws, so an exception ends in the same message as a check that
    // answered unavailable.
    PinCheckOutcome outcome = PinCheckOutcome::unavailable;
    try {
      outcome = co_await check(std::move(pin));
    } catch (const std::exception& error) {
      log::warning("The PIN check failed: " + std::string(error.what()));
    }
    // Both closing cases leave at once and never lift the busy state: the content may be destroyed
    // with the route, so nothing of it may be touched after close().
    if (outcome == PinCheckOutcome::accepted) co_return close(RouteResult(true));
    if (outcome == PinCheckOutcome::signedOut) co_return close(RouteResult(false));
    setBusy(false);
    // The caller's message is a finished text and stays as it is when the language changes; the
    // general ones are looked up again.
    if (outcome == PinCheckOutcome::unavailable && unavailableMessage) {
      showError([text = *unavailableMessage] { return text; });
    } else {
      showError([this, outcome, signedIn] { return failureText(outcome, signedIn); });
    }
    field.clear();
  }

 private:
  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  // The struct holds references, so this copy still points at the caller's lock, session and
  // clock.
  AppLockDialogServices services_;
  Gtk::Label error_;
  std::vector<std::unique_ptr<PinField>> fields_;
  // Not owned here: these are managed widgets that belong to the container they end up in.
  std::vector<Gtk::Widget*> actions_;
  std::function<void()> submit_;
  TextSource errorText_;
  sigc::connection localeChanged_;
  bool busy_ = false;
  // Declared last and so destroyed first, while the fields and texts that a waiting submit refers
  // to still exist.
  TaskScope tasks_;
};

// Call it after all actions are added, as it passes on the list in its present state.
std::unique_ptr<Gtk::Widget> frame(Navigator& navigator, PinDialogContent& content, TextSource title,
                                   const std::string& name) {
  auto dialog =
      std::make_unique<BaseDialog>(navigator.key(), content.scope(), std::move(title), content, content.actions());
  dialog->set_name(name);
  return dialog;
}

// Checks what can be decided here first: the length of the new PIN, the repetition, then the form
// of the current PIN. Only when all three pass does a request go to the lock. A null `current`
// means that a first PIN is being chosen.
Task<void> submitNewPin(PinDialogContent& content, PinField* current, PinField& next, PinField& repeat) {
  // The error texts live on in the content after this coroutine has ended, so they capture this
  // pointer by value and nothing from the coroutine's frame.
  PinDialogContent* c = &content;
  const std::string pin = next.text();
  if (!isAcceptableAppLockPin(pin)) co_return content.showError([c] { return c->texts().appLockPinTooShort(); });
  if (pin != repeat.text()) co_return content.showError([c] { return c->texts().appLockPinMismatch(); });
  // Nothing is stored in this case: the PIN goes back to the caller, who turns the lock on with
  // it.
  if (current == nullptr) co_return content.close(RouteResult(pin));
  const std::string currentPin = current->text();
  if (!isAcceptableAppLockPin(currentPin)) co_return content.showError([c] { return c->texts().appLockEnterPin(); });

  const bool signedIn = content.services().session.signedIn();
  content.setBusy(true);
  // Also the outcome when changePin throws.
  PinCheckOutcome outcome = PinCheckOutcome::unavailable;
  try {
    outcome = co_await content.services().lock.changePin(currentPin, pin);
  } catch (const std::exception& error) {
    log::warning("Changing the PIN failed: " + std::string(error.what()));
  }
  // An empty result reads as none, so the caller cannot take a sign-out for a new PIN.
  if (outcome == PinCheckOutcome::signedOut) co_return content.close(RouteResult());
  if (outcome == PinCheckOutcome::accepted) co_return content.close(RouteResult(pin));
  content.setBusy(false);
  content.showError([c, outcome, signedIn] { return c->failureText(outcome, signedIn); });
  // Only the current PIN is emptied. The new one and its repetition have already passed, so the
  // user need not type them again.
  current->clear();
}

}  // namespace

Task<std::optional<std::string>> showAppLockNewPinDialog(NavigatorKey key, AppLockDialogServices services,
                                                         bool changing) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result = co_await showDialog(
      key,
      [navigator, services, changing](Route& route) -> std::unique_ptr<Gtk::Widget> {
        // The callbacks below capture this pointer and are stored in the content or its children,
        // so they do not need to keep it alive.
        auto* content = Gtk::manage(new PinDialogContent(route, *navigator, services));
        auto texts = [content]() -> const AppLocalizations& { return content->texts(); };
        content->addHint("app-lock-pin-hint", [texts] { return texts().appLockPinCreateHint(); });
        // Stays null when choosing a first PIN; submitNewPin() tells the two modes apart by it.
        PinField* current = nullptr;
        if (changing) {
          current = &content->addField(
              "app-lock-current-pin", [texts] { return texts().appLockCurrentPinLabel(); }, true, false);
        }
        // The focus starts in the first field shown: here, or in the current PIN when changing.
        PinField& next = content->addField(
            "app-lock-new-pin",
            [texts, changing] { return changing ? texts().appLockNewPinLabel() : texts().appLockPinLabel(); },
            !changing, false);
        // The last field and the only one where Enter submits, since the earlier ones leave the
        // form incomplete.
        PinField& repeat = content->addField(
            "app-lock-repeat-pin", [texts] { return texts().appLockPinRepeatLabel(); }, false, true);
        content->addErrorLine();
        // `next` and `repeat` refer to fields owned by the content, so they stay valid after the
        // builder has returned.
        content->setSubmit([content, current, &next, &repeat] {
          content->start(submitNewPin(*content, current, next, repeat), "The new PIN could not be saved");
        });
        content->addAction(
            "app-lock-cancel", [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary,
            [content] { content->close(RouteResult()); });
        content->addAction(
            "app-lock-save-pin", [texts] { return texts().appLockSavePinAction(); }, BaseButtonTone::primary,
            [content] { content->submitUnlessBusy(); });
        return frame(
            *navigator, *content,
            [texts, changing] { return changing ? texts().appLockChangePinAction() : texts().appLockPinCreateTitle(); },
            "app-lock-new-pin-dialog");
      },
      false);
  co_return resultAs<std::string>(result);
}

Task<bool> showAppLockDisableDialog(NavigatorKey key, AppLockDialogServices services) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(
      key,
      [navigator, services](Route& route) -> std::unique_ptr<Gtk::Widget> {
        auto* content = Gtk::manage(new PinDialogContent(route, *navigator, services));
        auto texts = [content]() -> const AppLocalizations& { return content->texts(); };
        PinField& field = content->addField(
            "app-lock-pin", [texts] { return texts().appLockPinLabel(); }, true, true);
        content->addErrorLine();
        // A pointer to the provider itself, so the callbacks do not depend on the builder's copy
        // of the services.
        DeviceAppLockProvider* lock = &services.lock;
        content->setSubmit([content, &field, lock] {
          content->start(
              content->checkAndClose(
                  field, [lock](std::string pin) { return lock->disableWithPin(std::move(pin)); }, std::nullopt),
              "Turning the app lock off failed");
        });
        // Offered only when biometrics are switched on for the lock and the device names a kind;
        // the kind is then fixed for the life of this dialog.
        if (lock->lockState().useBiometrics && lock->biometricKind()) {
          const BiometricKind kind = *lock->biometricKind();
          BaseButton* biometric = content->addAction(
              "app-lock-use-biometrics",
              [texts, kind] { return texts().appLockUseBiometricsAction(biometricKindLabel(texts(), kind)); },
              BaseButtonTone::ghost,
              [content, lock] {
                // The coroutine takes content and lock as parameters instead of capturing them.
                // The lambda object is a temporary that is gone once start() returns, and captures
                // would go with it, while parameters are copied into the coroutine's frame.
                content->start(
                    [](PinDialogContent* content, DeviceAppLockProvider* lock) -> Task<void> {
                      const bool ok = co_await lock->disableWithBiometrics(content->texts().appLockConfirmReason());
                      // A refused or cancelled biometric check leaves the dialog open, and the PIN
                      // can still be used.
                      if (ok) content->close(RouteResult(true));
                    }(content, lock),
                    "Turning the app lock off failed");
              });
          biometric->set_image_from_icon_name(kind == BiometricKind::face ? "face-smile-symbolic"
                                                                          : "fingerprint-symbolic");
        }
        content->addAction(
            "app-lock-cancel", [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary,
            [content] { content->close(RouteResult(false)); });
        content->addAction(
            "app-lock-confirm", [texts] { return texts().appLockConfirmAction(); }, BaseButtonTone::primary,
            [content] { content->submitUnlessBusy(); });
        return frame(
            *navigator, *content, [texts] { return texts().appLockDisableTitle(); }, "app-lock-disable-dialog");
      },
      false);
  // Without a result, as when the dialog is dismissed, the lock counts as still on.
  co_return resultAs<bool>(result).value_or(false);
}

Task<bool> showAppLockProofDialog(NavigatorKey key, AppLockDialogServices services, std::string title,
                                  std::string message, std::function<Task<PinCheckOutcome>(std::string)> check,
                                  std::optional<std::string> unavailableMessage) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(
      key,
      [navigator, services, title, message, check, unavailableMessage](Route& route) -> std::unique_ptr<Gtk::Widget> {
        auto* content = Gtk::manage(new PinDialogContent(route, *navigator, services));
        auto texts = [content]() -> const AppLocalizations& { return content->texts(); };
        // Title and message come from the caller as finished texts; the functions around them only
        // fit the type the labels ask for.
        content->addHint("app-lock-proof-message", [message] { return message; });
        PinField& field = content->addField(
            "app-lock-pin", [texts] { return texts().appLockPinLabel(); }, true, true);
        content->addErrorLine();
        content->setSubmit([content, &field, check, unavailableMessage] {
          // Each submit passes copies of the check and the message, so they are still there for
          // another try after a wrong PIN.
          content->start(content->checkAndClose(field, check, unavailableMessage), "The PIN check failed");
        });
        content->addAction(
            "app-lock-cancel", [texts] { return texts().cancelButton(); }, BaseButtonTone::secondary,
            [content] { content->close(RouteResult(false)); });
        content->addAction(
            "app-lock-confirm", [texts] { return texts().appLockConfirmAction(); }, BaseButtonTone::primary,
            [content] { content->submitUnlessBusy(); });
        return frame(
            *navigator, *content, [title] { return title; }, "app-lock-proof-dialog");
      },
      false);
  // Only an explicit true counts as proof; Cancel, a sign-out and a dismissed dialog all answer
  // false.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace lumarex::ui
