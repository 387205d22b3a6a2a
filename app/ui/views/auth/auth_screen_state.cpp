/*
 * Keeps the working state that account screens share: guarded controls, a thin pulsing bar, an
 * error line and an info line. A screen hands its controls to guard; from then on setBusy switches
 * their sensitivity, the bar and its timer together, so the three agree. A caught exception goes
 * to fail, which turns it into a text for the error line or drops it. The free functions beside
 * the class leave a screen through the navigator and keep button labels inside narrow layouts.
 */
#include "ui/views/auth/auth_screen_state.hpp"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>

#include "core/async.hpp"
#include "models/account/auth_records.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "services/api/api_exception.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/components/component_styles.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {
constexpr unsigned kPulseMs = 120;
}

// Rethrows the failure so that the catch clauses can sort it by type. No value means there is
// nothing to tell, as after a cancelled sign-in. The pointer must hold an exception, since
// rethrowing a null one is undefined.
std::optional<std::string> authFailureText(const std::exception_ptr& failure, const AppLocalizations& texts) {
  try {
    std::rethrow_exception(failure);
  } catch (const SignInCancelledException&) {
    return std::nullopt;
  } catch (const ApiException& error) {
    return error.primaryMessage();
  } catch (...) {
    return texts.authGenericError();
  }
}

void startOverAtSignIn(const NavigatorKey& key) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return;
  // The predicate accepts no route, so no earlier screen is kept below the sign-in screen.
  spawn(navigator->pushNamedAndRemoveUntil(RouteNames::login, [](const Route&) { return false; }),
        "Opening the sign-in screen failed");
}

void closeOrStartOver(const NavigatorKey& key, Gtk::Widget& screen) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return;
  // Looks up the screen's own route instead of taking the top one, so that a route opened above it
  // is not closed by mistake. The last route on the stack is not removed, as that would leave
  // nothing to show.
  Route* self = navigator->routeOf(screen);
  if (self != nullptr && navigator->stack().size() > 1) {
    navigator->removeRoute(*self);
    return;
  }
  startOverAtSignIn(key);
}

void styleWidget(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  // One step above the application's style sheets, so these rules win over them. The provider sits
  // on this widget's context alone and does not reach child widgets.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

namespace {

void wrapLabel(Gtk::Widget* child) {
  // Only a text alone: beside an icon, GTK's row asks a wrapping text for
  // its height at its narrowest and the button grows tall. The texts with
  // icons are short words.
  if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_justify(Gtk::JUSTIFY_CENTER);
  }
}

}  // namespace

void wrapButtonLabel(Gtk::Button& button) {
  // A new text may bring a new label widget.
  auto apply = [&button] { wrapLabel(button.get_child()); };
  apply();
  button.property_label().signal_changed().connect(apply);
}

AuthScreenState::AuthScreenState(LocaleScope& scope, NavigatorKey key) : scope_(scope), key_(std::move(key)) {
  ensureComponentStyles();
  progress_.set_name("authProgressBar");
  // Keeps a show_all on the surrounding screen from revealing the bar while nothing runs; setBusy
  // shows it.
  progress_.set_no_show_all(true);
  progress_.set_pulse_step(0.2);
  styleWidget(progress_,
              "progressbar trough, progressbar progress { min-height: 2px; border: none; border-radius: 0; }"
              "progressbar progress { background-color: @lumarex_primary; background-image: none; }"
              "progressbar trough { background-color: alpha(@lumarex_primary, 0.2); background-image: none; }");
  for (Gtk::Label* line : {&error_, &info_}) {
    line->set_xalign(0);
    line->set_line_wrap(true);
    line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    line->set_selectable(false);
    line->set_no_show_all(true);
    line->set_use_markup(false);
  }
  error_.set_name("authErrorLine");
  error_.get_style_context()->add_class(component_class::errorText);
  info_.set_name("authInfoLine");
  styleWidget(info_, "label { color: @lumarex_primary; }");
}

AuthScreenState::~AuthScreenState() {
  // The timer's slot points at this object, so it has to be stopped before the members go.
  life_.revoke();
  pulsing_.disconnect();
}

const AppLocalizations& AuthScreenState::texts() const {
  return catalogueOf(scope_);
}

namespace {

// Searches depth first and gives the first label found. A null widget fails both casts and gives
// null.
Gtk::Label* innerLabel(Gtk::Widget* widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(widget)) return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Label* found = innerLabel(child)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// With an icon, the button's label sits inside nested containers, hence the search. Ellipsizing
// lets the label ask for less width than its text needs.
void shrinkIconButtonLabel(Gtk::Button& button) {
  auto apply = [&button] {
    if (Gtk::Label* label = innerLabel(button.get_child())) label->set_ellipsize(Pango::ELLIPSIZE_END);
  };
  apply();
  button.property_label().signal_changed().connect(apply);
}

// Stores a bare pointer, so the control must live as long as setBusy may be called. One added
// during a running request starts out insensitive like the others.
void AuthScreenState::guard(Gtk::Widget& control) {
  guarded_.push_back(&control);
  if (auto* button = dynamic_cast<Gtk::Button*>(&control)) wrapButtonLabel(*button);
  if (busy_) control.set_sensitive(false);
}

void AuthScreenState::setBusy(bool busy) {
  // A repeated call changes nothing, so a running pulse is not restarted. Going idle turns on
  // every guarded control, whatever its sensitivity was before.
  if (busy_ == busy) return;
  busy_ = busy;
  for (Gtk::Widget* control : guarded_) control->set_sensitive(!busy);
  progress_.set_visible(busy);
  pulsing_.disconnect();
  if (busy) pulsing_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &AuthScreenState::pulse), kPulseMs);
}

bool AuthScreenState::pulse() {
  progress_.pulse();
  // True keeps the timeout repeating; disconnecting pulsing_ is what ends it.
  return true;
}

void AuthScreenState::setError(std::string text) {
  errorText_ = std::move(text);
  // Service texts are shown as they are: plain text, never markup.
  error_.set_text(errorText_);
  error_.set_visible(!errorText_.empty());
}

void AuthScreenState::setInfo(std::string text) {
  infoText_ = std::move(text);
  info_.set_text(infoText_);
  info_.set_visible(!infoText_.empty());
}

// A cancelled sign-in gives no text, so an error already on screen stays as it is.
void AuthScreenState::fail(const std::exception_ptr& failure) {
  if (auto text = authFailureText(failure, texts())) setError(std::move(*text));
}

void AuthScreenState::announce(std::string text) {
  if (SnackBarHost* messages = key_.messenger()) messages->showInstead(SnackBar{.text = std::move(text)});
}

}  // namespace lumarex::ui
