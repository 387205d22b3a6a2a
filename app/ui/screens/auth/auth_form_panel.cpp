/*
 * Builds the sign-in form as one vertical column and holds the text styles that headings and hints
 * share. The screen state supplies the texts, the progress bar and the error line, while the
 * caller supplies the text buffers, the optional notice and the button callbacks. Each button gets
 * its callback at construction and is then passed to the state's guard. The packing order in the
 * constructor is the order on screen, and setNarrow later changes only whether the logo shows.
 */
#include "ui/screens/auth/auth_form_panel.hpp"

#include <pangomm/attrlist.h>

#include "themes/theme_css.hpp"
#include "ui/widgets/auth_assets.hpp"

namespace lumarex::ui {

// Sets the look and the widget names, never the text, which the caller supplies. Bold comes from a
// Pango attribute on top of the text role's class.
void styleAuthHeading(Gtk::Label& heading, Gtk::Label& subtitle) {
  heading.set_name("authHeading");
  heading.set_xalign(0);
  heading.set_line_wrap(true);
  heading.get_style_context()->add_class(textRoleClass("headlineMedium"));
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  heading.set_attributes(bold);
  subtitle.set_name("authSubtitle");
  subtitle.set_xalign(0);
  subtitle.set_line_wrap(true);
  subtitle.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  subtitle.get_style_context()->add_class(textRoleClass("bodyLarge"));
  subtitle.get_style_context()->add_class(css_class::muted);
}

// Markup is off, so characters such as < and & in a hint appear as written. Word-character
// wrapping lets a word longer than the line break instead of widening the form.
void styleAuthHint(Gtk::Label& hint) {
  hint.set_xalign(0);
  hint.set_line_wrap(true);
  hint.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  hint.set_use_markup(false);
  hint.get_style_context()->add_class(textRoleClass("bodySmall"));
  hint.get_style_context()->add_class(css_class::muted);
}

// The text callbacks capture `state` by reference, so it must outlive this panel. The e-mail and
// password buffers come from outside, which lets the typed text live independently of these
// fields. A null `notice` means no notice row, and `socialOffered` decides once, here, whether the
// social button exists at all.
AuthFormPanel::AuthFormPanel(AuthScreenState& state, Gtk::Widget* notice, Glib::RefPtr<Gtk::EntryBuffer> email,
                             Glib::RefPtr<Gtk::EntryBuffer> password, AuthFormActions actions, bool socialOffered)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      logo_(state.scope(), authAppIcon()),
      email_(
          email, state.scope(), [&state] { return state.texts().emailLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_EMAIL, .autocorrect = true}),
      password_(
          password, state.scope(), [&state] { return state.texts().passwordLabel(); },
          AppTextFieldOptions{.obscureText = true}),
      signIn_(
          state.scope(), [&state] { return state.texts().signInButton(); }, BaseButtonTone::primary, actions.signIn,
          "go-next-symbolic", true),
      codeSignIn_(
          state.scope(), [&state] { return state.texts().signInWithCodeButton(); }, BaseButtonTone::secondary,
          actions.codeSignIn, {}, true),
      startOffline_(
          state.scope(), [&state] { return state.texts().startOfflineButton(); }, BaseButtonTone::ghost,
          actions.startWithoutAccount, {}, true),
      createAccount_(
          state.scope(), [&state] { return state.texts().createAccountButton(); }, BaseButtonTone::ghost,
          actions.createAccount),
      forgotPassword_(
          state.scope(), [&state] { return state.texts().forgotPasswordButton(); }, BaseButtonTone::ghost,
          actions.forgotPassword) {
  set_name("AuthFormPanel");
  LocaleScope& scope = state.scope();
  // Without this the show_all at the end would reveal the logo; it stays hidden until
  // setNarrow(true).
  logo_.set_no_show_all(true);
  logo_.set_visible(false);
  logo_.set_margin_bottom(12);
  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [&state] { return state.texts().signInButton(); });
  bindLabel(scope, subtitle_, [&state] { return state.texts().loginSubtitle(); });

  email_.set_name("emailLabel");
  password_.set_name("passwordLabel");
  // Enter goes on to the password and never sends the form.
  email_.entry().signal_activate().connect([this] { password_.entry().grab_focus(); });

  signIn_.set_name("signInButton");
  codeSignIn_.set_name("signInWithCodeButton");
  startOffline_.set_name("startOfflineButton");
  createAccount_.set_name("createAccountButton");
  forgotPassword_.set_name("forgotPasswordButton");

  pack_start(logo_, false, false);
  pack_start(heading_, false, false);
  pack_start(subtitle_, false, false);
  // The bar and the error line further down are the state's own widgets, only placed here. A GTK
  // widget has one parent at a time, so they must not sit in another container when this runs.
  pack_start(state.progressBar(), false, false);
  if (notice != nullptr) pack_start(*notice, false, false);
  pack_start(email_, false, false);
  pack_start(password_, false, false);
  pack_start(state.errorLine(), false, false);
  pack_start(signIn_, false, false);
  pack_start(codeSignIn_, false, false);
  // When not offered, socialSignIn_ stays null. The button is guarded inside this branch because
  // the loop at the end lists only the buttons that always exist.
  if (socialOffered) {
    socialSignIn_ = std::make_unique<BaseButton>(
        scope, [&state] { return state.texts().socialSignInButton(); }, BaseButtonTone::secondary, actions.socialSignIn,
        std::string(), true);
    socialSignIn_->set_name("socialSignInButton");
    pack_start(*socialSignIn_, false, false);
    state.guard(*socialSignIn_);
  }
  pack_start(startOffline_, false, false);
  // Side by side in two equal halves while they fit, else one under the other.
  links_.set_name("authLinks");
  links_.set_selection_mode(Gtk::SELECTION_NONE);
  links_.set_homogeneous(true);
  links_.set_min_children_per_line(1);
  links_.set_max_children_per_line(2);
  links_.set_column_spacing(8);
  createAccount_.set_halign(Gtk::ALIGN_CENTER);
  forgotPassword_.set_halign(Gtk::ALIGN_CENTER);
  links_.add(createAccount_);
  links_.add(forgotPassword_);
  // The flow box wraps each added button in a focusable child of its own, and get_children returns
  // those wrappers. Turning their focus off spares keyboard users an extra stop before each
  // button, so this must run after both adds.
  for (Gtk::Widget* child : links_.get_children()) child->set_can_focus(false);
  pack_start(links_, false, false);
  for (Gtk::Widget* control :
       std::initializer_list<Gtk::Widget*>{&signIn_, &codeSignIn_, &startOffline_, &createAccount_, &forgotPassword_}) {
    state.guard(*control);
  }
  show_all();
}

// May be called repeatedly; it touches only the logo's visibility, so field contents and focus
// targets stay as they are.
void AuthFormPanel::setNarrow(bool narrow) {
  logo_.set_visible(narrow);
}

}  // namespace lumarex::ui
