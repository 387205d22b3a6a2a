/*
 * Builds the card for one invitation in a single pass: style sheet first, then the heading with
 * texts and role chip, then the two answer buttons. The card keeps no invitation and has no update
 * method, so a changed state is shown by building a new card. The answers themselves are the
 * caller's functions, moved into the buttons.
 */
#include "ui/screens/sharing/invitations/invitation_card.hpp"

#include "themes/theme_css.hpp"
#include "ui/features/sidebar/app_sidebar.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kSheet = R"css(
.lumarex-invitation-card {
  background-color: alpha(@lumarex_on_surface, 0.04); border: 1px solid @lumarex_divider; border-radius: 14px;
  padding: 14px;
}
.lumarex-invitation-title { font-weight: 700; }
.lumarex-invitation-error { font-size: 12px; color: @lumarex_error; }
.lumarex-invitation-chip {
  background-color: alpha(@lumarex_primary, 0.14); color: @lumarex_primary; border-radius: 999px;
  padding: 2px 10px; font-size: 12px;
}
)css";

// Markup is off so that an "&" or "<" in an album title or a name shows as typed. Wrapping may
// also break inside a word, so a long title without spaces cannot force the card wide.
void plainLabel(Gtk::Label& label, const std::string& text) {
  label.set_use_markup(false);
  label.set_text(text);
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_max_width_chars(40);
}

}  // namespace

void ensureInvitationStyles() {
  static bool added = false;
  if (added) return;
  ensureComponentStyles();
  // Keeps the result of the call, so if it reports false the next card tries again.
  added = addScreenStyleSheet(kSheet);
}

InvitationCard::InvitationCard(LocaleScope& scope, const AlbumShareInvitation& invitation, bool busy,
                               std::function<void()> onAccept, std::function<void()> onDecline)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  ensureInvitationStyles();
  const std::string name = "invitation-" + invitation.invitationId;
  set_name(name);
  get_style_context()->add_class(invitation_class::card);
  const AppLocalizations& texts = catalogueOf(scope);

  plainLabel(title_, invitation.albumTitle);
  title_.set_name(name + "-title");
  title_.get_style_context()->add_class(invitation_class::title);
  // This line and the role chip are read from the catalogue once, while the buttons below get a
  // function to read it with. That function refers to the scope, which must therefore outlive the
  // card.
  plainLabel(from_, texts.accountInvitationFromLabel(invitation.inviterName));
  from_.set_name(name + "-from");
  from_.get_style_context()->add_class(textRoleClass("bodySmall"));
  from_.get_style_context()->add_class(css_class::muted);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(from_, false, false);

  chip_.set_use_markup(false);
  chip_.set_text(shareRoleLabel(texts, invitation.role));
  chip_.set_name(name + "-role");
  chip_.set_valign(Gtk::ALIGN_START);
  chip_.get_style_context()->add_class(invitation_class::chip);
  heading_.pack_start(texts_, true, true);
  heading_.pack_start(chip_, false, false);

  decline_ = Gtk::manage(new BaseButton(
      scope, [&scope] { return catalogueOf(scope).declineInvitationAction(); }, BaseButtonTone::secondary,
      std::move(onDecline), {}, true));
  decline_->set_name(name + "-decline");
  accept_ = Gtk::manage(new BaseButton(
      scope, [&scope] { return catalogueOf(scope).acceptInvitationAction(); }, BaseButtonTone::primary,
      std::move(onAccept), "object-select-symbolic", true));
  accept_->set_name(name + "-accept");
  buttons_.set_homogeneous(true);
  buttons_.pack_start(*decline_, true, true);
  buttons_.pack_start(*accept_, true, true);
  // The busy flag is applied only here; ending the busy state takes a new card.
  decline_->set_sensitive(!busy);
  accept_->set_sensitive(!busy);

  pack_start(heading_, false, false);
  pack_start(buttons_, false, false);
  show_all();
}

}  // namespace lumarex::ui
