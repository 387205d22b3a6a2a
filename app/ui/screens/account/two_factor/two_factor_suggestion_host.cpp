/*
 * Turns changes of the sign-in state and of the 2-step state into a status load, a removal alert
 * or a set-up offer. Both change signals run the same evaluation, which compares the session
 * token, looks at the status and starts a coroutine in the task scope. Each coroutine waits for
 * the frame to pass and clears its queued flag before it acts. While a choice dialog is queued or
 * open, the flags stop further evaluations from opening another; when its answer has been handled,
 * the state is evaluated again, so what was held back gets its turn.
 */
#include "ui/screens/account/two_factor/two_factor_suggestion_host.hpp"

#include <ctime>
#include <memory>
#include <vector>

#include "core/async.hpp"
#include "l10n/app_locale.hpp"
#include "providers/auth_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "screen_logic/format/date_time_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/screens/account/two_factor/two_factor_flows.hpp"
#include "ui/screens/account/two_factor/two_factor_setup_dialog.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// One button of a choice dialog. `result` is what the route ends with when the button is pressed,
// so its type must be the one the caller reads the answer as.
struct Choice {
  std::string name;
  TextSource label;
  BaseButtonTone tone;
  RouteResult result;
  std::string icon;
};

// A dismissible dialog with a text and a row of choices, each closing it
// with its result.
Task<RouteResult> showChoices(const NavigatorKey& key, const std::string& name, TextSource title, TextSource body,
                              std::vector<Choice> choices) {
  // `key` and `name` are references held while the dialog is open, so a caller must await this
  // call in the expression that makes its arguments. Without a navigator the result is empty,
  // which the callers treat like a dismissal.
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return RouteResult();
  co_return co_await showDialog(key, [navigator, name, title, body, choices](Route& route) {
    LocaleScope& scope = navigator->root().localeScope();
    auto* text = makeDialogText(name + "-message", css_class::dialogContent);
    bindLabel(scope, *text, body);
    std::vector<Gtk::Widget*> actions;
    Route* self = &route;
    for (const Choice& choice : choices) {
      auto* button = Gtk::manage(new BaseButton(
          scope, choice.label, choice.tone,
          [navigator, self, result = choice.result] {
            // The route may already have left the navigator when a click arrives, for instance a
            // second one. The pointer is dereferenced only while the navigator still holds the
            // route.
            if (navigator->contains(self)) navigator->removeRoute(*self, result);
          },
          choice.icon));
      button->set_name(choice.name);
      actions.push_back(button);
    }
    auto dialog = std::make_unique<BaseDialog>(navigator->key(), scope, title, *text, actions);
    dialog->set_name(name);
    return dialog;
  });
}

// The removal date as the app's language writes weekday, month and day.
std::string removalDate(const LocaleScope& scope, localtime::Moment moment) {
  // The formatter gets the current local year along with the date. `tm_year` counts from 1900, so
  // 2025 is stored as 125 and 125 + 1900 gives the year back. A scope without a locale is
  // formatted as English.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const AppLocale locale = AppLocale::parse(scope.locale().empty() ? "en" : scope.locale());
  return formatShortDate(mediaDateContextFor(locale, local.tm_year + 1900), moment);
}

}  // namespace

TwoFactorSuggestionHost::TwoFactorSuggestionHost(Gtk::Widget& child, AuthProvider& auth, TwoFactorUiServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), auth_(auth), services_(std::move(services)) {
  set_name("TwoFactorSuggestionHost");
  pack_start(child, true, true);
  child.show();
  // The handlers hold a plain `this`, so both connections have to be cut in the destructor; the
  // providers outlive the host and would go on signalling.
  authChanged_ = auth_.signal_changed().connect([this] { evaluate(); });
  twoFactorChanged_ = services_.twoFactor.signal_changed().connect([this] { evaluate(); });
  // The signals report only later changes. A session that is already signed in is picked up here.
  evaluate();
}

TwoFactorSuggestionHost::~TwoFactorSuggestionHost() {
  authChanged_.disconnect();
  twoFactorChanged_.disconnect();
}

// A token without a user does not count: both must be there before a load or a dialog starts.
bool TwoFactorSuggestionHost::signedIn() const {
  return auth_.token().has_value() && auth_.user().has_value();
}

// May run any number of times for the same state: the flags keep repeated signals from starting a
// step twice.
void TwoFactorSuggestionHost::evaluate() {
  // Signing out changes the token too, to none, so it also clears both once-only flags.
  if (auth_.token() != lastToken_) {
    lastToken_ = auth_.token();
    suggestionHandled_ = false;
    removalAnnounced_ = false;
  }
  const TwoFactorProvider& provider = services_.twoFactor;
  const auto& status = provider.status();
  const bool in = signedIn();
  // `loadQueued_` covers the time until the frame has passed, when the provider is not busy yet.
  // `loadAttempted()` keeps a load that ended without a status from being started again by the
  // next signal.
  if (in && !status && !provider.busy() && !provider.loadAttempted() && !loadQueued_) {
    loadQueued_ = true;
    tasks_.start(loadAfterFrame(), "Loading the 2-step status failed");
  }
  if (showing_ || dialogQueued_ || !in || !status) return;
  // The removal alert goes before the offer. The return leaves the offer to the evaluation at the
  // end of announce().
  if (!removalAnnounced_ && status->removalScheduledFor) {
    dialogQueued_ = true;
    tasks_.start(announce(), "The 2-step removal alert failed");
    return;
  }
  if (!suggestionHandled_ && status->suggestEnabling && !status->enabled) {
    dialogQueued_ = true;
    tasks_.start(offer(), "The 2-step offer failed");
  }
}

Task<void> TwoFactorSuggestionHost::loadAfterFrame() {
  co_await afterFrame(*this);
  // From here on the provider's own busy and attempted states hold back a second load.
  loadQueued_ = false;
  co_await services_.twoFactor.load();
}

Task<void> TwoFactorSuggestionHost::announce() {
  co_await afterFrame(*this);
  // Cleared before the checks, so that an early return does not block later evaluations.
  dialogQueued_ = false;
  const auto& status = services_.twoFactor.status();
  Navigator* navigator = services_.key.navigator();
  // The state is checked again because it may have changed during the frame. Leaving here does not
  // mark the removal as announced, so a later signal can try again.
  if (showing_ || removalAnnounced_ || !status || !status->removalScheduledFor || navigator == nullptr) co_return;
  showing_ = true;
  removalAnnounced_ = true;
  LocaleScope* scope = &navigator->root().localeScope();
  // Copied, because the provider's status may change while the dialog is open and its text is
  // still needed.
  const localtime::Moment when = status->removalScheduledFor->moment;
  auto texts = [scope]() -> const AppLocalizations& { return catalogueOf(*scope); };
  const RouteResult answer = co_await showChoices(
      services_.key, "TwoFactorRemovalAlert", [texts] { return texts().twoStepRemovalAlertTitle(); },
      [texts, scope, when] { return texts().twoStepRemovalAlertMessage(removalDate(*scope, when)); },
      {Choice{"two-step-removal-it-was-me",
              [texts] { return texts().twoStepRemovalAlertItWasMeAction(); },
              BaseButtonTone::secondary,
              RouteResult(false),
              {}},
       Choice{"two-step-removal-keep-on", [texts] { return texts().twoStepKeepOnAction(); }, BaseButtonTone::primary,
              RouteResult(true), "security-high-symbolic"}});
  showing_ = false;
  // Only the keep-on button gives true. The other button and a dismissal both read as false and
  // leave the removal scheduled.
  if (resultAs<bool>(answer).value_or(false)) co_await services_.twoFactor.cancelRemoval();
  evaluate();
}

Task<void> TwoFactorSuggestionHost::offer() {
  co_await afterFrame(*this);
  dialogQueued_ = false;
  Navigator* navigator = services_.key.navigator();
  if (showing_ || navigator == nullptr) co_return;
  showing_ = true;
  // Set before the dialog opens, so the offer counts as made whatever the answer is.
  suggestionHandled_ = true;
  const auto& status = services_.twoFactor.status();
  const bool reminder = status && status->suggestionIsReminder;
  LocaleScope* scope = &navigator->root().localeScope();
  auto texts = [scope]() -> const AppLocalizations& { return catalogueOf(*scope); };
  std::vector<Choice> choices;
  // A first offer has two buttons, later and set-up; a reminder has a third in front of them that
  // stops the reminders.
  if (reminder) {
    choices.push_back(Choice{"two-step-suggestion-stop",
                             [texts] { return texts().twoStepSuggestionStopAction(); },
                             BaseButtonTone::ghost,
                             RouteResult(SuggestionAnswer::stopReminding),
                             {}});
  }
  choices.push_back(Choice{"two-step-suggestion-later",
                           [texts] { return texts().twoStepSuggestionLaterAction(); },
                           BaseButtonTone::secondary,
                           RouteResult(SuggestionAnswer::later),
                           {}});
  choices.push_back(Choice{"two-step-suggestion-set-up",
                           [texts] { return texts().twoStepSuggestionSetUpAction(); },
                           BaseButtonTone::primary,
                           RouteResult(SuggestionAnswer::setUp),
                           {}});
  const RouteResult result = co_await showChoices(
      services_.key, "TwoFactorSuggestion", [texts] { return texts().twoStepSuggestionTitle(); },
      [texts] { return texts().twoStepSuggestionMessage(); }, std::move(choices));
  showing_ = false;
  // A dismissal leaves no answer and falls through to the last branch, where it counts as later.
  const auto answer = resultAs<SuggestionAnswer>(result);
  if (answer == SuggestionAnswer::stopReminding) {
    co_await services_.twoFactor.stopReminders();
  } else if (answer == SuggestionAnswer::setUp) {
    if (services_.key.navigator() == nullptr) co_return;
    const bool enabled = co_await showTwoFactorSetupDialog(services_);
    // A set-up that was cancelled is treated like the answer later.
    if (!enabled) {
      co_await services_.twoFactor.remindLater();
    } else if (services_.key.navigator() != nullptr) {
      // The provider forgets the codes once their dialog closes, also when
      // this host is gone by then.
      co_await showCodes(services_);
    }
  } else {
    co_await services_.twoFactor.remindLater();
  }
  evaluate();
}

}  // namespace lumarex::ui
