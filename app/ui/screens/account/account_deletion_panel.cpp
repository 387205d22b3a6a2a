/*
 * Lets a signed-in user ask for the account's deletion, confirm it with a mailed code, or call it
 * off. The widgets are built once; after that update() alone decides what is visible and usable,
 * reading everything afresh from the deletion provider, the session and the code field. Changes in
 * any of these, or in the language, lead back to update(). The buttons start coroutines in tasks_
 * that await the provider and then report the outcome in a snack bar. A code can be requested from
 * the first block, after a question, or again from the pending one.
 */
#include "ui/screens/account/account_deletion_panel.hpp"

#include <glib.h>
#include <gtkmm/flowbox.h>

#include "core/async.hpp"
#include "core/trim_white_space.hpp"
#include "l10n/app_locale.hpp"
#include "providers/account_deletion_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "screen_logic/format/date_time_format.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/glass_panel.hpp"

namespace lumarex::ui {
namespace {

// The most characters the code entry takes, not a required length: the confirm button is already
// usable with one digit.
constexpr int kCodeDigits = 6;

// The question before a code is mailed: true only for its confirm action.
Task<bool> askToStartDeletion(NavigatorKey key, std::int64_t graceDays) {
  // Without a navigator the question cannot be shown, and that counts as a no.
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    // Ties both buttons to this dialog's own route, so each closes it with its answer as the
    // result.
    const DialogCloser close{navigator, &route};
    auto* body = makeDialogLabel("account-deletion-dialog-body");
    bindLabel(scope, *body, [&scope, graceDays] { return catalogueOf(scope).accountDeletionDialogBody(graceDays); });
    body->show();
    auto* dismiss = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).accountDeletionDialogDismissAction(); }, BaseButtonTone::ghost,
        [close] { close(RouteResult(false)); }));
    dismiss->set_name("account-deletion-dialog-dismiss");
    auto* confirm = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).accountDeletionDialogConfirmAction(); }, BaseButtonTone::danger,
        [close] { close(RouteResult(true)); }));
    confirm->set_name("account-deletion-dialog-confirm");
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).accountDeletionDialogTitle(); }, *body,
        std::vector<Gtk::Widget*>{dismiss, confirm});
    dialog->set_name("account-deletion-dialog");
    return dialog;
  });
  // Closing the dialog in a way that gives no bool result also counts as a no, so only the confirm
  // button can lead to a code being mailed.
  co_return resultAs<bool>(result).value_or(false);
}

Gtk::Label* boundTitle(LocaleScope& scope, const std::string& name, TextSource text) {
  auto* label = makeSettingsLabel(SettingsTextStyle::title, name);
  bindLabel(scope, *label, std::move(text));
  return label;
}

}  // namespace

// Every child pointer has to be set before the signals are connected and update() runs at the end,
// because update() uses them without null checks.
AccountDeletionPanel::AccountDeletionPanel(AccountDeletionPanelServices services, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(std::move(services)), scope_(scope) {
  ensureSettingsStyles();
  set_name("account-deletion-panel");
  // Shown only while signed in, whatever the host shows around it.
  set_no_show_all(true);
  // Looks the catalogue up on each call instead of keeping it, so the text sources that copy this
  // closure give the current language whenever they are asked.
  const auto texts = [this]() -> const AppLocalizations& { return catalogueOf(scope_); };

  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* heading = Gtk::manage(new SettingsGroupHeading(""));
  bindLabel(scope_, *heading, [texts] { return texts().accountDeletionSectionTitle(); });
  content->pack_start(*heading, false, false);

  // No deletion under way.
  noneBlock_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* intro = makeSettingsLabel(SettingsTextStyle::description, "account-deletion-intro");
  bindLabel(scope_, *intro, [texts] { return texts().accountDeletionIntro(); });
  noneBlock_->pack_start(*intro, false, false);
  start_ = Gtk::manage(new BaseButton(
      scope_, [texts] { return texts().accountDeletionStartAction(); }, BaseButtonTone::danger,
      [this] { tasks_.start(start(), "Starting the account deletion failed"); }, "user-trash-symbolic"));
  start_->set_name("account-deletion-start");
  start_->set_halign(Gtk::ALIGN_START);
  noneBlock_->pack_start(*start_, false, false);
  content->pack_start(*noneBlock_, false, false);

  // A code was mailed and waits to be entered.
  pendingBlock_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  pendingBlock_->pack_start(
      *boundTitle(scope_, "account-deletion-pending-title", [texts] { return texts().accountDeletionPendingTitle(); }),
      false, false);
  pendingBody_ = makeSettingsLabel(SettingsTextStyle::description, "account-deletion-pending-body");
  pendingBlock_->pack_start(*pendingBody_, false, false);
  codeField_ = Gtk::manage(new AppTextField(
      code_, scope_, [texts] { return texts().accountDeletionCodeLabel(); },
      AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_DIGITS, .autocorrect = false, .onSubmitted = [this] {
                            // Pressing Enter does not go through the button, so its sensitivity is
                            // checked here; that keeps the busy and empty-code rules in one place,
                            // update(). The button is created further down, but this runs only on
                            // a submit, after construction.
                            if (!confirm_->is_sensitive()) return;
                            tasks_.start(confirm(), "Confirming the account deletion failed");
                          }}));
  codeField_->entry().set_name("account-deletion-code");
  codeField_->entry().set_max_length(kCodeDigits);
  codeField_->set_halign(Gtk::ALIGN_START);
  // Connected with false as the last argument, so it runs before the entry's own handler and can
  // still stop the insertion. The default would be to run after it, when the text is already in.
  codeInsert_ = codeField_->entry().signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) {
        std::string digits;
        for (const gunichar c : text) {
          // Only ASCII digits pass, so each kept character is one byte and digits from other
          // scripts are dropped.
          if (c >= '0' && c <= '9') digits.push_back(static_cast<char>(c));
        }
        // Equal byte counts mean nothing was dropped, and the normal insertion goes ahead. Pasting
        // "123456" gives 6 and 6 and passes; "12-34" gives 4 against 5 and is replaced by "1234"
        // below.
        if (digits.size() == text.bytes()) return;
        // Only the digits of what was typed or pasted go in.
        g_signal_stop_emission_by_name(codeField_->entry().gobj(), "insert-text");
        // Typing a letter ends here: the insertion has been stopped and there is nothing to put in
        // its place.
        if (digits.empty()) return;
        // insert_text() emits the same signal again, and the block keeps this handler out of that
        // inner emission. The position is passed by reference, so it ends up behind the inserted
        // digits and the cursor follows.
        codeInsert_.block();
        codeField_->entry().insert_text(digits, static_cast<int>(digits.size()), *position);
        codeInsert_.unblock();
      },
      false);
  pendingBlock_->pack_start(*codeField_, false, false);
  codeError_ = makeSettingsLabel(SettingsTextStyle::error, "account-deletion-code-error");
  bindLabel(scope_, *codeError_, [texts] { return texts().accountDeletionInvalidCodeMessage(); });
  // Keeps the show_all() on the frame from revealing the message; update() shows it when the
  // provider says the code was refused.
  codeError_->set_no_show_all(true);
  pendingBlock_->pack_start(*codeError_, false, false);
  confirm_ = Gtk::manage(new BaseButton(
      scope_, [texts] { return texts().accountDeletionConfirmAction(); }, BaseButtonTone::danger,
      [this] { tasks_.start(confirm(), "Confirming the account deletion failed"); }, "user-trash-symbolic"));
  confirm_->set_name("account-deletion-confirm");
  resend_ = Gtk::manage(new BaseButton(
      scope_, [texts] { return texts().accountDeletionResendAction(); }, BaseButtonTone::ghost,
      [this] { tasks_.start(sendCode(), "Sending a new deletion code failed"); }));
  resend_->set_name("account-deletion-resend");
  cancel_ = Gtk::manage(new BaseButton(
      scope_, [texts] { return texts().accountDeletionCancelAction(); }, BaseButtonTone::ghost,
      [this] { tasks_.start(callOff(), "Calling the account deletion off failed"); }));
  cancel_->set_name("account-deletion-cancel");
  // The actions on one line while they fit, else wrapped from the start.
  auto* pendingActions = Gtk::manage(new Gtk::FlowBox());
  pendingActions->set_selection_mode(Gtk::SELECTION_NONE);
  pendingActions->set_column_spacing(8);
  pendingActions->set_row_spacing(4);
  // One line holds at most the three actions there are.
  pendingActions->set_max_children_per_line(3);
  for (BaseButton* action : {confirm_, resend_, cancel_}) {
    action->set_halign(Gtk::ALIGN_START);
    // FlowBox wraps the button in a cell of its own when it is added, so the parent used below
    // exists only after this call.
    pendingActions->add(*action);
    // The button takes the focus, not the cell around it.
    action->get_parent()->set_can_focus(false);
  }
  pendingBlock_->pack_start(*pendingActions, false, false);
  content->pack_start(*pendingBlock_, false, false);

  // Confirmed: the account goes at the scheduled date unless it is kept.
  scheduledBlock_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* notice = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  notice->pack_start(*boundTitle(scope_, "account-deletion-scheduled-title",
                                 [texts] { return texts().accountDeletionScheduledTitle(); }),
                     false, false);
  scheduledBody_ = makeSettingsLabel(SettingsTextStyle::description, "account-deletion-scheduled-body");
  notice->pack_start(*scheduledBody_, false, false);
  scheduledBlock_->pack_start(*Gtk::manage(new SettingsCallout(*notice, SettingsCalloutTone::danger)), false, false);
  // Runs the same callOff() as the cancel button of the pending block; only the message logged for
  // a failure differs.
  keep_ = Gtk::manage(new BaseButton(
      scope_, [texts] { return texts().accountDeletionKeepAction(); }, BaseButtonTone::primary,
      [this] { tasks_.start(callOff(), "Keeping the account failed"); }, "edit-undo-symbolic"));
  keep_->set_name("account-deletion-keep");
  keep_->set_halign(Gtk::ALIGN_START);
  scheduledBlock_->pack_start(*keep_, false, false);
  content->pack_start(*scheduledBlock_, false, false);

  error_ = makeSettingsLabel(SettingsTextStyle::error, "account-deletion-error");
  error_->set_no_show_all(true);
  content->pack_start(*error_, false, false);

  frame_ = Gtk::manage(new GlassPanel(*content, GlassPanelOptions{.padding = 16}));
  pack_start(*frame_, false, false);
  // Called on the frame because the panel itself ignores show_all(). It must come before the
  // blocks are marked below: show_all() skips a marked widget together with its children, and
  // update() shows only the block, so its contents would stay hidden.
  frame_->show_all();
  for (Gtk::Widget* block : {static_cast<Gtk::Widget*>(noneBlock_), static_cast<Gtk::Widget*>(pendingBlock_),
                             static_cast<Gtk::Widget*>(scheduledBlock_)}) {
    block->set_no_show_all(true);
  }

  // These closures capture this, and sigc does not track lambdas, so each connection is kept for
  // the destructor to cut.
  deletionChanged_ = services_.deletion.signal_changed().connect([this] { update(); });
  authChanged_ = services_.auth.signal_changed().connect([this] { update(); });
  localeChanged_ = scope_.signal_changed().connect([this] { update(); });
  // Each edit of the code re-evaluates the confirm button and the refused-code mark; clearing the
  // field from code does so too.
  codeChanged_ = code_->property_text().signal_changed().connect([this] { update(); });
  // Sets the first visible state and, if someone is already signed in, asks for the status to be
  // loaded.
  update();
}

AccountDeletionPanel::~AccountDeletionPanel() {
  // The providers and the locale scope outlive the panel, so a connection left in place would call
  // update() on a destroyed object. After this body tasks_ is destroyed first, being the last
  // member, while the other members still exist.
  deletionChanged_.disconnect();
  authChanged_.disconnect();
  localeChanged_.disconnect();
  codeChanged_.disconnect();
  codeInsert_.disconnect();
}

std::string AccountDeletionPanel::code() const {
  return code_->get_text().raw();
}

std::string AccountDeletionPanel::dateTime(localtime::Moment moment) const {
  // An empty locale name falls back to English.
  const AppLocale locale = AppLocale::parse(scope_.locale().empty() ? "en" : scope_.locale());
  // A function given by the host has the last word: when it returns none, that stands for the
  // locale's form and the desktop is not asked.
  const std::optional<bool> use24 = services_.use24HourClock ? services_.use24HourClock() : desktopUses24HourClock();
  // The year is never shown, so the current one does not matter here.
  return formatDateTime(mediaDateContextFor(locale, localtime::toLocal(moment).year, use24), moment);
}

// Safe to repeat in any order of signals, since it derives every visible state from current values
// and remembers only whether a load was requested.
void AccountDeletionPanel::update() {
  const bool signedIn = services_.auth.isAuthenticated();
  set_visible(signedIn);
  if (!signedIn) {
    // A later session loads its own status.
    loadRequested_ = false;
    return;
  }
  if (!loadRequested_) {
    // Set before the task starts, so that later calls of update(), including those caused by the
    // load itself, do not start another. It stays set until a sign-out, even if the load fails.
    loadRequested_ = true;
    tasks_.start(loadAfterFrame(), "Reading the account deletion failed");
  }

  const AppLocalizations& texts = catalogueOf(scope_);
  const AccountDeletionProvider& deletion = services_.deletion;
  // Until a status has been read, a default one takes its place, so the code below needs no
  // separate case for it.
  const AccountDeletionStatus status = deletion.status().value_or(AccountDeletionStatus{});
  const bool busy = deletion.busy();

  // The state has a single value, so at most one of the three blocks is visible.
  noneBlock_->set_visible(status.state == AccountDeletionState::none);
  pendingBlock_->set_visible(status.state == AccountDeletionState::pendingConfirmation);
  scheduledBlock_->set_visible(status.state == AccountDeletionState::scheduled);

  start_->set_sensitive(!busy);

  pendingBody_->set_text(texts.accountDeletionPendingBody(services_.auth.email().value_or(""), status.graceDays));
  const std::string typed = code();
  // Asked about the text now in the field, so the mark is judged anew with every edit and not tied
  // to the last attempt.
  codeError_->set_visible(deletion.codeWasRefused(typed));
  // Checks only that something other than white space is entered; whether the code is complete or
  // right is left to the service.
  confirm_->set_sensitive(!busy && !trimWhiteSpace(typed, WhiteSpace::unicode).empty());
  resend_->set_sensitive(!busy);
  cancel_->set_sensitive(!busy);

  // Without a date the sentence is still built, with an empty string in the date's place.
  scheduledBody_->set_text(
      texts.accountDeletionScheduledBody(status.scheduledFor ? dateTime(*status.scheduledFor) : std::string()));
  keep_->set_sensitive(!busy);

  error_->set_text(deletion.error().value_or(""));
  error_->set_visible(deletion.error().has_value());
}

Task<void> AccountDeletionPanel::loadAfterFrame() {
  // Lets the update() that requested the load finish first, as that may be running inside the
  // constructor or a signal.
  co_await afterFrame(*this);
  // Visibility mirrors the session, so a sign-out during the wait skips the request.
  if (get_visible()) co_await services_.deletion.load();
}

Task<void> AccountDeletionPanel::start() {
  const std::int64_t graceDays = services_.deletion.status().value_or(AccountDeletionStatus{}).graceDays;
  const bool accepted = co_await askToStartDeletion(services_.key, graceDays);
  // The session can end while the question is open; the panel is then hidden and no code is
  // requested.
  if (!accepted || !get_visible()) co_return;
  co_await sendCode();
}

Task<void> AccountDeletionPanel::sendCode() {
  // A new request starts with an empty field, so digits of an earlier code are not left in it.
  code_->set_text("");
  const bool sent = co_await services_.deletion.requestDeletion();
  // Fetched after the await, so a language change during the request is reflected in the message.
  const AppLocalizations& texts = catalogueOf(scope_);
  // On failure the provider's own error is preferred, with the general message as the fallback
  // when it has none.
  showMessageText(sent ? texts.accountDeletionCodeSentMessage()
                       : services_.deletion.error().value_or(texts.accountDeletionFailedMessage()));
}

Task<void> AccountDeletionPanel::confirm() {
  const bool confirmed = co_await services_.deletion.confirm(code());
  if (!confirmed) {
    // The error line and the refused-code mark show.
    update();
    co_return;
  }
  // The message follows the state the service answered.
  const AppLocalizations& texts = catalogueOf(scope_);
  // Success here means the request was answered, not that the deletion is scheduled, so the new
  // status is read back. A state of none is reported as a cancelled deletion.
  const AccountDeletionStatus status = services_.deletion.status().value_or(AccountDeletionStatus{});
  switch (status.state) {
    case AccountDeletionState::scheduled:
      showMessageText(status.scheduledFor ? texts.accountDeletionScheduledMessage(dateTime(*status.scheduledFor))
                                          : texts.accountDeletionScheduledTitle());
      break;
    case AccountDeletionState::none:
      showMessageText(texts.accountDeletionCancelledMessage());
      break;
    case AccountDeletionState::pendingConfirmation:
      // Still waiting for a code: the panel says so itself.
      break;
  }
}

Task<void> AccountDeletionPanel::callOff() {
  const bool cancelled = co_await services_.deletion.cancel();
  // Cleared whether or not the cancelling succeeded, so after a failure the code has to be typed
  // again.
  code_->set_text("");
  const AppLocalizations& texts = catalogueOf(scope_);
  showMessageText(cancelled ? texts.accountDeletionCancelledMessage()
                            : services_.deletion.error().value_or(texts.accountDeletionFailedMessage()));
}

void AccountDeletionPanel::showMessageText(const std::string& text) {
  // The outcome of the user's last step replaces what an earlier one said.
  if (SnackBarHost* host = services_.key.messenger()) host->showInstead(SnackBar{.text = text});
}

}  // namespace lumarex::ui
