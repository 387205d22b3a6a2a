/*
 * Builds the registration form and runs one attempt at a time as a coroutine held by the screen's
 * task scope. The create button starts handleRegister, which checks the password's length, fetches
 * a challenge, searches for a counter that solves it and sends that counter with the typed fields.
 * Success announces the mailed code and pushes the code screen; a failure is shown on the form.
 * The busy flag in state_ is the lock between the buttons: handleRegister and openLogin both do
 * nothing while it is set, so an attempt that sets it must also clear it.
 */
#include "ui/screens/auth/register_view.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/async.hpp"
#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "screen_logic/account/password_rule.hpp"
#include "screen_logic/account/proof_of_work.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"
#include "ui/screens/auth/login_code_view.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kDeviceName = "linux";

// The service's difficulty as the search takes it; anything above what the
// search agrees to stays above it, so it is refused rather than wrapped.
int searchDifficulty(std::int64_t difficulty) {
  // The clamp works in 64 bits and the cast comes last. Narrowed first to a 32-bit int, 4294967296
  // would come out as 0; here it becomes the limit plus one. A negative difficulty becomes 0.
  return static_cast<int>(std::clamp<std::int64_t>(difficulty, 0, kMaxProofOfWorkDifficulty + 1));
}

}  // namespace

// services_ has to be ready before state_, which takes its key from the member because the
// parameter has been moved from by then. The texts are handed over as callbacks, not strings, so
// they are read from state_ when asked for.
RegisterView::RegisterView(LocaleScope& scope, AuthScreenServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      name_(Gtk::EntryBuffer::create()),
      email_(Gtk::EntryBuffer::create()),
      password_(Gtk::EntryBuffer::create()),
      confirmation_(Gtk::EntryBuffer::create()),
      nameField_(
          name_, scope, [this] { return state_.texts().nameLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_NAME, .autocorrect = true}),
      emailField_(
          email_, scope, [this] { return state_.texts().emailLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_EMAIL, .autocorrect = true}),
      passwordField_(
          password_, scope, [this] { return state_.texts().passwordLabel(); },
          AppTextFieldOptions{.obscureText = true, .autocorrect = false}),
      confirmationField_(
          confirmation_, scope, [this] { return state_.texts().passwordConfirmationLabel(); },
          AppTextFieldOptions{.obscureText = true, .autocorrect = false}),
      create_(
          scope, [this] { return state_.texts().createAccountButton(); }, BaseButtonTone::primary,
          [this] { tasks_.start(handleRegister(), "Registration failed"); }, "contact-new-symbolic", true),
      back_(
          scope, [this] { return state_.texts().backButtonLabel(); }, BaseButtonTone::ghost, [this] { openLogin(); },
          {}, true),
      frame_(scope, form_, AuthPagePair::of<RegisterViewLandscape, RegisterViewPortrait>()) {
  set_name("RegisterView");
  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [this] { return state_.texts().createAccountButton(); });
  bindLabel(scope, subtitle_, [this] { return state_.texts().registerSubtitle(); });
  preparingText_.set_name("syncNotificationPreparing");
  styleAuthHint(preparingText_);
  // Keeps form_.show_all() below from revealing this line. From then on setPreparing alone decides
  // whether it shows.
  preparingText_.set_no_show_all(true);
  bindLabel(scope, preparingText_, [this] { return state_.texts().syncNotificationPreparing(); });
  nameField_.set_name("nameLabel");
  emailField_.set_name("emailLabel");
  passwordField_.set_name("passwordLabel");
  confirmationField_.set_name("passwordConfirmationLabel");
  passwordHint_.set_name("newPasswordRequirementsHint");
  styleAuthHint(passwordHint_);
  // The number in the hint is the constant that handleRegister's error message also uses, so the
  // two cannot disagree.
  bindLabel(scope, passwordHint_,
            [this] { return state_.texts().newPasswordRequirementsHint(kMinNewPasswordCodePoints); });
  create_.set_name("createAccountButton");
  shrinkIconButtonLabel(create_);
  back_.set_name("backButtonLabel");
  // Enter moves on to the next field; nothing submits.
  nameField_.entry().signal_activate().connect([this] { emailField_.entry().grab_focus(); });
  emailField_.entry().signal_activate().connect([this] { passwordField_.entry().grab_focus(); });
  // The chain of fields ends at the confirmation, which gets no handler of its own here.
  passwordField_.entry().signal_activate().connect([this] { confirmationField_.entry().grab_focus(); });

  form_.set_name("RegisterForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(subtitle_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  form_.pack_start(preparingText_, false, false);
  form_.pack_start(nameField_, false, false);
  form_.pack_start(emailField_, false, false);
  // The inner box sets the hint 4 pixels below its field; as a direct child of form_ it would
  // stand 12 away. Gtk::manage leaves the box to its container to delete.
  auto* passwordBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  passwordBox->pack_start(passwordField_, false, false);
  passwordBox->pack_start(passwordHint_, false, false);
  form_.pack_start(*passwordBox, false, false);
  form_.pack_start(confirmationField_, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  form_.pack_start(create_, false, false);
  form_.pack_start(back_, false, false);
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&create_, &back_}) state_.guard(*control);
  form_.show_all();
  pack_start(frame_, true, true);
  frame_.show();
}

RegisterView::~RegisterView() {
  // A destructor's body runs before the members go, so the buffers are still there to be emptied.
  // This takes the typed passwords out without waiting for the last reference to a buffer to be
  // dropped.
  password_->set_text("");
  confirmation_->set_text("");
}

void RegisterView::setPreparing(bool preparing) {
  // Flag and label change together, so preparing() agrees with what setPreparing last put on the
  // screen.
  preparing_ = preparing;
  preparingText_.set_visible(preparing);
}

Task<void> RegisterView::handleRegister() {
  // A second press ends here, before it can touch the busy flag or the error line that the running
  // attempt is using.
  if (state_.busy()) co_return;
  // One trimmed copy serves the request, the notice and the code screen's arguments, so all three
  // name the same address even if the field is edited while the attempt runs.
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  // Taken as typed: spaces at the ends count as part of a password, unlike those around the
  // address and the name.
  const std::string password = password_->get_text().raw();
  // The confirmation is the service's to compare.
  if (!isLongEnoughNewPassword(password)) {
    state_.setError(state_.texts().newPasswordTooShortMessage(kMinNewPasswordCodePoints));
    co_return;
  }
  AuthProvider& auth = services_.auth;
  const NavigatorKey key = services_.key;
  // A search still running when the screen goes would otherwise keep a core
  // busy to its end.
  const std::stop_token stop = tasks_.stopToken();
  // Set before the first co_await, so a press that arrives while the challenge is being fetched
  // already finds the form busy. The early return above comes before this and has nothing to undo.
  state_.setBusy(true);
  setPreparing(true);
  state_.setError({});
  std::exception_ptr failure;
  try {
    // A fresh challenge for every attempt.
    const RegistrationChallenge challenge = co_await auth.fetchRegistrationChallenge();
    // The counter solves this one challenge, so registerAccount is given the same challenge text
    // along with it.
    const std::uint64_t counter =
        co_await solveRegistrationChallenge(challenge.challenge, searchDifficulty(challenge.difficulty), stop);
    // The search is over and its line goes, while the busy flag stays up for the request itself.
    setPreparing(false);
    co_await auth.registerAccount(challenge.challenge, counter, kDeviceName, email,
                                  std::string(trimWhiteSpace(name_->get_text().raw(), WhiteSpace::unicode)), password,
                                  confirmation_->get_text().raw());
    state_.announce(state_.texts().registerCodeSentMessage(email));
    // The navigator is looked up only now, after the long waits. If there is none, the
    // registration still stands and no screen is pushed.
    if (Navigator* navigator = key.navigator()) {
      // Started on its own and not awaited, so the busy flag below is cleared without waiting for
      // the code screen's push to finish.
      spawn(navigator->pushNamed(RouteNames::loginCode,
                                 LoginCodeArguments{.email = email, .mode = LoginCodeMode::registration}),
            "Opening the code screen failed");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Both outcomes meet here. The preparing line is lowered again below because a failed fetch or
  // search jumps over the earlier call.
  if (failure) state_.fail(failure);
  state_.setBusy(false);
  setPreparing(false);
}

void RegisterView::openLogin() {
  if (!state_.busy()) closeOrStartOver(services_.key, *this);
}

}  // namespace lumarex::ui
