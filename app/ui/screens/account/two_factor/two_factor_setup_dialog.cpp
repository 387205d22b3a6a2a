/*
 * Runs the set-up of 2-step verification in one dialog that changes its content as the provider's
 * state changes. The dialog asks for an enrolment after its first frame, then shows a password
 * prompt, a spinner, or the QR code with the key and a code field. Button presses start provider
 * requests, and the provider's change signal leads back to refresh(), which derives the whole view
 * from the current state. The dialog closes with true once the code is confirmed and with false on
 * cancel. The provider holds the enrolment, so cancelling has to reset it there as well.
 */
#include "ui/screens/account/two_factor/two_factor_setup_dialog.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "providers/two_factor_provider.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/account/two_factor/qr_code_view.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// All three modes are built once and then shown or hidden, so the fields keep their text and
// refresh() can touch any widget without checking that it exists.
class SetupContent : public Gtk::Box {
 public:
  SetupContent(Route& route, Navigator& navigator, TwoFactorUiServices services)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()),
        services_(std::move(services)),
        provider_(services_.twoFactor),
        sensitive_(services_.platform) {
    ensureComponentStyles();
    set_name("two-step-setup-content");
    get_style_context()->add_class(css_class::dialogContent);
    // The order of these calls is the order on screen, with the general error line below all
    // modes.
    buildPasswordMode();
    buildWaiting();
    buildEnrolment();
    error_ = makeDialogText("two-step-setup-error", component_class::errorText);
    error_->set_no_show_all(true);
    pack_start(*error_, false, false);

    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary, [this] { cancel(); }));
    cancel_->set_name("two-step-setup-cancel");
    primary_ = Gtk::manage(new BaseButton(
        scope_,
        [this] { return passwordMode() ? texts().twoStepSetupContinueAction() : texts().twoStepSetupConfirmAction(); },
        BaseButtonTone::primary, [this] { submit(); }));
    primary_->set_name("two-step-setup-primary");

    // Both signals lead to refresh() because error and button texts are set there by hand and have
    // to follow the language too.
    changed_ = provider_.signal_changed().connect([this] { refresh(); });
    localeChanged_ = scope_.signal_changed().connect([this] { refresh(); });
    // show_all comes first and skips the parts marked no-show-all; refresh() then decides which of
    // them appear.
    show_all();
    refresh();
  }

  ~SetupContent() override {
    // The provider and the scope can outlive this dialog, and their handlers capture it, so they
    // are cut off before anything else goes.
    changed_.disconnect();
    localeChanged_.disconnect();
    // The fields' texts go with the dialog.
    password_->set_text("");
    code_->set_text("");
  }

  std::vector<Gtk::Widget*> actions() { return {cancel_, primary_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  LocaleScope& scope() { return scope_; }

  // Escape acts as the cancel button, but only while nothing runs.
  bool onKey(GdkEventKey* event) {
    // Escape is reported as handled even while a request runs, so it does not fall through to the
    // dialog's default handling. Other keys pass on untouched.
    if (event->keyval != GDK_KEY_Escape) return false;
    if (!provider_.busy()) cancel();
    return true;
  }

  // Asks the provider for an enrolment once the dialog has been drawn; the
  // provider finishes it even when the dialog goes first.
  void begin() { tasks_.start(beginAfterFrame(), "Starting the 2-step set-up failed"); }

 private:
  Task<void> beginAfterFrame() {
    co_await afterFrame(*this);
    co_await provider_.beginEnrolment();
  }

  // An existing enrolment wins over the password flag, so the prompt gives way as soon as the
  // provider has one.
  bool passwordMode() const { return !provider_.enrolment() && provider_.passwordRequired(); }

  void buildPasswordMode() {
    passwordBox_.set_name("two-step-setup-password-mode");
    auto* prompt = makeDialogText("two-step-setup-password-prompt");
    bindLabel(scope_, *prompt, [this] { return texts().twoStepSetupPasswordPrompt(); });
    passwordBox_.pack_start(*prompt, false, false);
    auto* field = Gtk::manage(new AppTextField(
        password_, scope_, [this] { return texts().passwordLabel(); },
        AppTextFieldOptions{.obscureText = true, .onSubmitted = [this] { submit(); }}));
    field->entry().set_name("two-step-setup-password");
    passwordField_ = field;
    passwordBox_.pack_start(*field, false, false);
    passwordError_ = makeDialogText("two-step-setup-password-error", component_class::errorText);
    passwordError_->set_no_show_all(true);
    passwordBox_.pack_start(*passwordError_, false, false);
    // The flag keeps the outer show_all away from the box, while show_all_children makes its
    // contents ready. After that, refresh() only has to switch the box itself; the error label
    // stays hidden through its own flag.
    passwordBox_.set_no_show_all(true);
    passwordBox_.show_all_children();
    pack_start(passwordBox_, false, false);
  }

  void buildWaiting() {
    spinner_.set_name("two-step-setup-waiting");
    spinner_.set_halign(Gtk::ALIGN_CENTER);
    spinner_.set_size_request(32, 32);
    spinner_.set_no_show_all(true);
    pack_start(spinner_, false, false);
  }

  void buildEnrolment() {
    enrolmentBox_.set_name("two-step-setup-enrolment");
    auto* scan = makeDialogText("two-step-setup-scan");
    bindLabel(scope_, *scan, [this] { return texts().twoStepSetupScanInstruction(); });
    enrolmentBox_.pack_start(*scan, false, false);
    enrolmentBox_.pack_start(qrSlot_, false, false);
    auto* manual = makeDialogText("two-step-setup-manual");
    manual->get_style_context()->add_class(css_class::muted);
    bindLabel(scope_, *manual, [this] { return texts().twoStepSetupManualLabel(); });
    enrolmentBox_.pack_start(*manual, false, false);

    secret_.set_name("two-step-secret");
    secret_.set_xalign(0.0f);
    secret_.set_line_wrap(true);
    // Wraps at the spaces groupedSecret puts in, so a block of four is not split across lines.
    secret_.set_line_wrap_mode(Pango::WRAP_WORD);
    secret_.set_max_width_chars(30);
    styleSecretText(secret_, 1.5, 1.0);
    copyIcon_.set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_MENU);
    copy_.set_image(copyIcon_);
    copy_.set_name("two-step-copy-key");
    copy_.get_style_context()->add_class(css_class::iconButton);
    copy_.set_valign(Gtk::ALIGN_CENTER);
    bindTooltip(scope_, copy_, [this] { return texts().twoStepSetupCopyKeyAction(); });
    bindAccessibleName(scope_, copy_, [this] { return texts().twoStepSetupCopyKeyAction(); });
    copy_.signal_clicked().connect([this] { copyKey(); });
    secretRow_.pack_start(secret_, true, true);
    secretRow_.pack_start(copy_, false, false);
    enrolmentBox_.pack_start(secretRow_, false, false);

    auto* hint = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    hint->set_name("two-step-setup-hint");
    hint->get_style_context()->add_class(settings_class::callout);
    hint->get_style_context()->add_class(settings_class::calloutNeutral);
    auto* bulb = Gtk::manage(new Gtk::Image());
    bulb->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_MENU);
    bulb->set_valign(Gtk::ALIGN_START);
    auto* hintText = makeDialogText("two-step-setup-hint-text");
    hintText->set_max_width_chars(40);
    bindLabel(scope_, *hintText, [this] { return texts().twoStepSetupSecondPhoneHint(); });
    hint->pack_start(*bulb, false, false);
    hint->pack_start(*hintText, true, true);
    enrolmentBox_.pack_start(*hint, false, false);

    auto* code = codeField_ = Gtk::manage(new AppTextField(
        code_, scope_, [this] { return texts().twoStepCodePromptLabel(); },
        AppTextFieldOptions{
            .keyboardType = Gtk::INPUT_PURPOSE_DIGITS, .autocorrect = false, .onSubmitted = [this] { submit(); }}));
    code->entry().set_name("two-step-setup-code");
    enrolmentBox_.pack_start(*code, false, false);
    enrolmentBox_.set_no_show_all(true);
    enrolmentBox_.show_all_children();
    ensureSettingsStyles();
    pack_start(enrolmentBox_, false, false);
  }

  // Sets each part from the provider's state and keeps no mode of its own, so it can be called at
  // any time and repeated without harm.
  void refresh() {
    const bool busy = provider_.busy();
    const auto& enrolment = provider_.enrolment();
    const bool password = passwordMode();
    passwordBox_.set_visible(password);
    const auto& message = provider_.errorMessage();
    passwordError_->set_text(message.value_or(""));
    // A message that was there before any password was sent is held back, so the prompt does not
    // open with an error.
    passwordError_->set_visible(password && passwordSubmitted_ && message.has_value());

    // Waiting means there is neither an enrolment nor a password to ask for. If the request fails
    // in that state, the spinner goes and the error line below takes over.
    const bool waiting = !enrolment && !password;
    spinner_.set_visible(waiting && !provider_.failed());
    if (spinner_.get_visible())
      spinner_.start();
    else
      spinner_.stop();

    enrolmentBox_.set_visible(enrolment.has_value());
    // The provider signals on each change, so the code is encoded again only when its URI differs
    // from the one shown. The old view is managed, so removing it from the slot also destroys it.
    if (enrolment && enrolment->provisioningUri != shownUri_) {
      shownUri_ = enrolment->provisioningUri;
      if (qr_ != nullptr) qrSlot_.remove(*qr_);
      qr_ = Gtk::manage(new QrCodeView(enrolment->provisioningUri));
      qrSlot_.pack_start(*qr_, true, false);
      qr_->show();
    }
    secret_.set_text(enrolment ? groupedSecret(enrolment->secret) : "");

    // The generic text stands in when a failure carries no message. In password mode this line
    // stays hidden, because the prompt has its own.
    error_->set_text(message ? *message : texts().authGenericError());
    error_->set_visible(!password && provider_.failed());

    cancel_->set_sensitive(!busy);
    // While waiting, the primary button is off too, since submit() would have nothing to send.
    primary_->set_sensitive(!busy && (password || enrolment.has_value()));
    // A control that turned insensitive while a request ran lost the focus;
    // it comes back into the dialog, so that keys (Escape) still reach it.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // During the constructor the content is in no window yet, so the cast gives null and the focus
    // is left alone. Later, focus is moved only when nothing holds it, so a user's own choice is
    // not disturbed.
    if (!busy && window != nullptr && window->get_focus() == nullptr) {
      if (enrolment) {
        codeField_->entry().grab_focus();
      } else if (password) {
        passwordField_->entry().grab_focus();
      } else {
        // With neither field on show, cancel is the one control sure to be usable here.
        cancel_->grab_focus();
      }
    }
    primary_->set_label(password ? texts().twoStepSetupContinueAction() : texts().twoStepSetupConfirmAction());
  }

  void copyKey() {
    const auto& enrolment = provider_.enrolment();
    if (!enrolment) return;
    // Copies the key as the provider holds it, without the spaces added for display.
    sensitive_.copy(enrolment->secret);
    showMessage(services_.key, SnackBar{.text = texts().twoStepSetupCopiedMessage()});
  }

  // Enter in a field arrives here without passing through the button, so the busy check is needed
  // even though the button is insensitive during a request. In the waiting state neither branch
  // applies and nothing happens.
  void submit() {
    if (provider_.busy()) return;
    // The provider finishes its request even when the dialog goes first.
    if (passwordMode()) {
      tasks_.start(sendPassword(), "Sending the password failed");
    } else if (provider_.enrolment()) {
      tasks_.start(confirm(), "Confirming the set-up failed");
    }
  }

  Task<void> sendPassword() {
    // Set before the request starts, so that a refresh triggered by its failure already shows the
    // message.
    passwordSubmitted_ = true;
    const bool begun = co_await provider_.beginEnrolment(password_->get_text().raw());
    // A rejected password stays in the field to be corrected; an accepted one is dropped at once.
    if (begun) password_->set_text("");
    refresh();
  }

  // On failure the dialog stays open with the code still in the field, and the error appears
  // through the provider's state.
  Task<void> confirm() {
    const bool confirmed = co_await provider_.confirmEnrolment(code_->get_text());
    if (confirmed) close(true);
  }

  // The provider's enrolment is dropped before the route closes, so the next set-up does not start
  // from the abandoned one.
  void cancel() {
    provider_.cancelEnrolment();
    close(false);
  }

  // Cancel and a finishing confirmation can both reach this, and only the first finds the route
  // still there.
  void close(bool result) {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, RouteResult(result));
  }

  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  TwoFactorUiServices services_;
  // Declared after services_ because the initialisers of provider_ and sensitive_ read from that
  // member; the constructor's parameter has been moved from by then.
  TwoFactorProvider& provider_;
  SensitiveView sensitive_;
  Glib::RefPtr<Gtk::EntryBuffer> password_ = Gtk::EntryBuffer::create();
  Glib::RefPtr<Gtk::EntryBuffer> code_ = Gtk::EntryBuffer::create();
  bool passwordSubmitted_ = false;
  // The URI that the current QR view was built from; empty until the first one is shown.
  std::string shownUri_;

  Gtk::Box passwordBox_{Gtk::ORIENTATION_VERTICAL, 12};
  AppTextField* passwordField_ = nullptr;
  AppTextField* codeField_ = nullptr;
  Gtk::Label* passwordError_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::Box enrolmentBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box qrSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  QrCodeView* qr_ = nullptr;
  Gtk::Box secretRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label secret_;
  Gtk::Button copy_;
  Gtk::Image copyIcon_;
  Gtk::Label* error_ = nullptr;
  BaseButton* cancel_ = nullptr;
  BaseButton* primary_ = nullptr;
  sigc::connection changed_;
  sigc::connection localeChanged_;
  // The last member is destroyed first, so tasks bound to this scope end while the widgets and
  // buffers they use still exist.
  TaskScope tasks_;
};

}  // namespace

// Gives true only for a confirmed set-up. Cancelling, or having no navigator to show the dialog
// in, gives false, so callers need no separate check.
Task<bool> showTwoFactorSetupDialog(TwoFactorUiServices services) {
  Navigator* navigator = services.key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(
      services.key,
      [navigator, services](Route& route) -> std::unique_ptr<Gtk::Widget> {
        auto* content = Gtk::manage(new SetupContent(route, *navigator, services));
        auto dialog = std::make_unique<BaseDialog>(
            navigator->key(), content->scope(), [content] { return content->texts().twoStepSetupTitle(); }, *content,
            content->actions());
        dialog->set_name("TwoFactorSetupDialog");
        // The false asks to run before the default key handler, so onKey() sees Escape before the
        // window or the focused entry can act on it.
        dialog->signal_key_press_event().connect([content](GdkEventKey* event) { return content->onKey(event); },
                                                 false);
        // The dialog's own close button acts as cancel too.
        dialog->closeButton().hide();
        dialog->closeButton().set_no_show_all(true);
        // Started once the content sits inside its dialog; the request itself waits for the first
        // frame, so the dialog is visible before the provider begins work.
        content->begin();
        return dialog;
      },
      false);
  // A route that closed without a bool counts as not enabled.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace lumarex::ui
