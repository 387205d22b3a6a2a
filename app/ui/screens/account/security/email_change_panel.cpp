/*
 * Shows the current address and moves a change of it through its stages: asking for it, confirming
 * it with codes, waiting for it to take effect, or calling it off. User actions run as tasks
 * through runStep(), which takes the token, sets the busy and error state, performs one service
 * call and reads the status again. rebuild() then derives the widgets from status_, busy_ and
 * error_ alone, so code that alters these fields has to schedule a rebuild. The first status is
 * read after the panel is first mapped.
 */
#include "ui/screens/account/security/email_change_panel.hpp"

#include <glibmm/main.h>

#include <exception>

#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "services/account/email_change_repository.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/account/security/email_change_dialog.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

EmailChangePanel::EmailChangePanel(const SecuritySectionServices& services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), services_(services), scope_(scope), rebuild_([this] { rebuild(); }) {
  ensureSettingsStyles();
  set_name("EmailChangePanel");
  auto* heading = Gtk::manage(new SettingsGroupHeading(""));
  bindLabel(scope_, *heading, [this] { return catalogueOf(scope_).accountEmailTitle(); });
  pack_start(*heading, false, false);
  current_ = makeSettingsLabel(SettingsTextStyle::title, "email-current");
  pack_start(*current_, false, false);
  progress_.set_name("email-change-progress");
  // The bar and the error label opt out of show_all(), so the call at the end of the constructor
  // leaves them hidden and rebuild() alone decides when they show.
  progress_.get_style_context()->add_class(settings_class::thinProgress);
  progress_.set_no_show_all(true);
  pack_start(progress_, false, false);
  errorLabel_ = makeSettingsLabel(SettingsTextStyle::error, "email-change-error");
  errorLabel_->set_no_show_all(true);
  pack_start(*errorLabel_, false, false);
  authChanged_ = services_.auth.signal_changed().connect([this] { rebuild_.schedule(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  show_all();
  // Fills the panel at once instead of scheduling, so it has its address line and its block before
  // any signal arrives.
  rebuild();
}

EmailChangePanel::~EmailChangePanel() {
  authChanged_.disconnect();
  localeChanged_.disconnect();
  pulse_.disconnect();
}

void EmailChangePanel::on_map() {
  Gtk::Box::on_map();
  // A widget can be mapped many times, for instance when its page is shown again; the flag keeps
  // the first read to one.
  if (loadStarted_) return;
  loadStarted_ = true;
  tasks_.start(loadAfterFrame(), "Reading the e-mail change failed");
}

// Creates the client and the repository on first use. The repository is built on the client's api,
// and client_ is declared before repository_, so the repository is destroyed first. Keep that
// order.
EmailChangeRepository& EmailChangePanel::repository() {
  if (!repository_) {
    client_ = services_.makeApiClient();
    repository_ = std::make_unique<EmailChangeRepository>(client_->api);
  }
  return *repository_;
}

// Treats an empty token like a missing one. Returns a copy, which stays valid in a coroutine even
// if the provider's token changes while it is suspended.
std::optional<std::string> EmailChangePanel::liveToken() const {
  const auto& token = services_.auth.token();
  if (!token || token->empty()) return std::nullopt;
  return token;
}

Task<void> EmailChangePanel::loadAfterFrame() {
  co_await afterFrame(*this);
  co_await load();
}

Task<void> EmailChangePanel::load() {
  const auto token = liveToken();
  // Signed out: the last status is kept and no request is made.
  if (!token) co_return;
  try {
    auto status = co_await repository().status(*token);
    status_ = std::move(status);
    rebuild_.schedule();
  } catch (const std::exception&) {
    // The previous status stays; nothing is shown.
  }
}

// Runs one service call with the shared busy and error handling, and tells whether it succeeded.
// `step` is taken by value so that it lives in this coroutine's frame: a step that is itself a
// coroutine lambda reads its captures from that object after each suspension. Without a token it
// returns false before touching any state.
Task<bool> EmailChangePanel::runStep(std::function<Task<void>(std::string token)> step) {
  const auto token = liveToken();
  if (!token) co_return false;
  busy_ = true;
  error_.reset();
  rebuild_.schedule();
  try {
    co_await step(*token);
    // Still busy here, so the buttons come back together with the new status. load() swallows its
    // own failures, so a failed read does not turn a successful step into a failed one.
    co_await load();
  } catch (const ApiException& failure) {
    // Only a failure reported by the service gives a text to show. Other exceptions, caught below,
    // end the step with error_ empty.
    error_ = failure.primaryMessage();
    busy_ = false;
    rebuild_.schedule();
    co_return false;
  } catch (const std::exception&) {
    busy_ = false;
    rebuild_.schedule();
    co_return false;
  }
  busy_ = false;
  rebuild_.schedule();
  co_return true;
}

Task<void> EmailChangePanel::startChange() {
  const auto& known = services_.twoFactor.status();
  // An unknown 2-step status counts as off, and the dialog then asks for no code.
  const bool twoStep = known && known->enabled;
  const auto request = co_await showEmailChangeDialog(services_.key, twoStep);
  if (!request) co_return;
  co_await runStep([this, request = *request](std::string token) -> Task<void> {
    std::optional<std::string> code;
    // An empty code goes out as none rather than as an empty string.
    if (!request.code.empty()) code = request.code;
    co_await repository().request(code, request.email, request.password, std::move(token));
  });
}

// Sends the codes and reports one of two outcomes: the change is scheduled for later, or it is
// done. An empty main code ends it silently; the old address's code is optional and is sent as
// none when blank.
Task<void> EmailChangePanel::confirm() {
  const std::string code(trimWhiteSpace(code_->get_text().raw(), WhiteSpace::unicode));
  if (code.empty()) co_return;
  std::optional<std::string> oldCode;
  if (std::string old(trimWhiteSpace(oldCode_->get_text().raw(), WhiteSpace::unicode)); !old.empty())
    oldCode = std::move(old);
  // Shared with the step, so the answer can be read here after the step has finished. It means
  // something only when runStep() returned true.
  auto answer = std::make_shared<EmailChangeStatus>();
  const bool done = co_await runStep([this, code, oldCode, answer](std::string token) -> Task<void> {
    *answer = co_await repository().confirm(code, oldCode, std::move(token));
  });
  if (!done) co_return;
  // Cleared only after success; after a failure the typed codes stay in the buffers for another
  // try.
  code_->set_text("");
  oldCode_->set_text("");
  rebuild_.schedule();
  if (answer->isWaiting()) {
    const std::string date = answer->effectiveAt ? sectionDateTime(scope_, services_, *answer->effectiveAt) : "";
    showMessage(services_.key, SnackBar{.text = catalogueOf(scope_).accountEmailChangeScheduledMessage(date)});
    co_return;
  }
  // The new address shows everywhere once the user is read again.
  co_await services_.auth.validateToken();
  showMessage(services_.key, SnackBar{.text = catalogueOf(scope_).accountEmailChangedMessage()});
}

// The result is not needed: on success runStep() has reloaded the status, and on a service failure
// it has set the error.
Task<void> EmailChangePanel::callOff() {
  co_await runStep([this](std::string token) { return repository().cancel(std::move(token)); });
}

// Brings the fixed widgets up to date and replaces the block below them. Typed codes survive this
// because the new fields are built on the same member buffers, code_ and oldCode_.
void EmailChangePanel::rebuild() {
  const AppLocalizations& texts = catalogueOf(scope_);
  std::string email;
  // The service's status is preferred over the signed-in user's address; with neither, the label
  // gets an empty address.
  if (status_) {
    email = status_->email;
  } else if (const auto user = services_.auth.email()) {
    email = *user;
  }
  current_->set_text(texts.accountEmailCurrentLabel(email));

  progress_.set_visible(busy_);
  // Stopped first on each rebuild; otherwise two rebuilds during one busy step would leave two
  // timers pulsing the bar, one of them no longer reachable through pulse_.
  pulse_.disconnect();
  if (busy_) {
    pulse_ = Glib::signal_timeout().connect(
        [this] {
          progress_.pulse();
          return true;
        },
        100);
  }
  errorLabel_->set_text(error_.value_or(""));
  errorLabel_->set_visible(error_.has_value());

  if (block_ != nullptr) {
    // The block is managed, so removing it from its parent also destroys it and the widgets
    // inside.
    remove(*block_);
  }
  block_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  block_->set_name("email-change-block");
  // Three forms: with no status or no pending address, just the start button; with a pending
  // address that still needs codes, the code fields, confirm and call off; with a waiting one, the
  // message and call off only.
  if (!status_ || !status_->pendingEmail) {
    auto* change = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).accountEmailChangeAction(); }, BaseButtonTone::secondary,
        [this] { tasks_.start(startChange(), "Starting the e-mail change failed"); }, "document-edit-symbolic"));
    change->set_name("email-change-start");
    change->set_halign(Gtk::ALIGN_START);
    change->set_sensitive(!busy_);
    block_->pack_start(*change, false, false);
  } else {
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    auto* message = makeSettingsLabel(SettingsTextStyle::description, "email-change-message");
    const bool waiting = status_->isWaiting();
    if (waiting) {
      // Without an effective time the message is still shown, with an empty date.
      const std::string date = status_->effectiveAt ? sectionDateTime(scope_, services_, *status_->effectiveAt) : "";
      message->set_text(texts.accountEmailChangeWaitingMessage(*status_->pendingEmail, date));
    } else {
      message->set_text(texts.accountEmailChangePendingMessage(*status_->pendingEmail));
    }
    inner->pack_start(*message, false, false);
    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    if (!waiting) {
      auto* code = Gtk::manage(new AppTextField(
          code_, scope_, [this] { return catalogueOf(scope_).accountEmailChangeCodeLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_DIGITS, .autocorrect = false}));
      code->entry().set_name("email-change-confirm-code");
      inner->pack_start(*code, false, false);
      // Enter confirms from this field, the last of the two; the first has no submit handler.
      auto* oldCode = Gtk::manage(new AppTextField(
          oldCode_, scope_, [this] { return catalogueOf(scope_).accountEmailChangeOldCodeLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_DIGITS, .autocorrect = false, .onSubmitted = [this] {
                                tasks_.start(confirm(), "Confirming the e-mail change failed");
                              }}));
      oldCode->entry().set_name("email-change-old-code");
      inner->pack_start(*oldCode, false, false);
      auto* oldHint = makeSettingsLabel(SettingsTextStyle::description, "email-change-old-code-hint");
      oldHint->set_text(texts.accountEmailChangeOldCodeHint());
      inner->pack_start(*oldHint, false, false);
      auto* confirmButton = Gtk::manage(new BaseButton(
          scope_, [this] { return catalogueOf(scope_).accountEmailChangeConfirmAction(); }, BaseButtonTone::primary,
          [this] { tasks_.start(confirm(), "Confirming the e-mail change failed"); }));
      confirmButton->set_name("email-change-confirm");
      confirmButton->set_sensitive(!busy_);
      buttons->pack_start(*confirmButton, false, false);
    }
    auto* cancel = Gtk::manage(new BaseButton(
        scope_, [this] { return catalogueOf(scope_).accountEmailChangeCancelAction(); }, BaseButtonTone::ghost,
        [this] { tasks_.start(callOff(), "Calling the e-mail change off failed"); }));
    cancel->set_name("email-change-call-off");
    cancel->set_sensitive(!busy_);
    buttons->pack_start(*cancel, false, false);
    inner->pack_start(*buttons, false, false);
    block_->pack_start(*Gtk::manage(new SettingsCallout(*inner, SettingsCalloutTone::neutral)), false, false);
  }
  pack_start(*block_, false, false);
  block_->show_all();
}

}  // namespace lumarex::ui
