/*
 * Lays out the card that says who is using the app, reading the inputs once in the constructor and
 * packing top to bottom: avatar row, name, detail line, chips, buttons. An optional part is packed
 * when its input is given and otherwise stays an unparented member. There is no method to apply
 * new inputs, so a change of account or language calls for a new panel.
 */
#include "ui/screens/account/account_identity_panel.hpp"

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "themes/theme_css.hpp"
#include "ui/features/account/account_avatar.hpp"
#include "ui/screens/account/account_styles.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

AccountIdentityPanel::AccountIdentityPanel(LocaleScope& scope, AccountIdentityInputs inputs, ProfilePhotoCache* photos)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), chipTexts_(inputs.chips) {
  ensureAccountStyles();
  set_name("account-identity-panel");
  get_style_context()->add_class(account_class::panel);
  get_style_context()->add_class(account_class::padded);

  avatar_ = std::make_unique<AccountAvatar>(kAvatarRadius, photos);
  avatar_->setAccount(inputs.avatarName, inputs.avatarAddress);
  top_.pack_start(*avatar_, false, false);
  // Without an edit action the button member exists but is not packed, so it does not appear.
  if (inputs.onEdit) {
    edit_.set_name("account-edit-profile");
    edit_.set_relief(Gtk::RELIEF_NONE);
    edit_.set_valign(Gtk::ALIGN_CENTER);
    edit_.get_style_context()->add_class(css_class::iconButton);
    auto* image = Gtk::manage(new Gtk::Image());
    image->set_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
    edit_.add(*image);
    edit_.set_tooltip_text(inputs.editLabel);
    // The button holds just an icon, so a screen reader needs the label set as its accessible
    // name.
    if (auto accessible = edit_.get_accessible()) accessible->set_name(inputs.editLabel);
    // Captures a copy of the callback, since `inputs` is gone once the constructor returns.
    edit_.signal_clicked().connect([onEdit = inputs.onEdit] { onEdit(); });
    top_.pack_start(edit_, false, false);
  }
  pack_start(top_, false, false);

  name_.set_name("account-display-name");
  name_.set_text(inputs.displayName);
  name_.get_style_context()->add_class(textRoleClass("headlineSmall"));
  detail_.set_name("account-detail");
  detail_.set_text(inputs.detail);
  detail_.get_style_context()->add_class(textRoleClass("bodyMedium"));
  detail_.get_style_context()->add_class(css_class::muted);
  // The 10-character width keeps the minimum small enough for a narrow column, and 40 caps the
  // natural width; longer text wraps, inside a word if it must.
  for (Gtk::Label* label : {&name_, &detail_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_width_chars(10);
    label->set_max_width_chars(40);
  }
  pack_start(name_, false, false);
  pack_start(detail_, false, false);

  if (!inputs.chips.empty()) {
    chips_.set_name("account-chips");
    chips_.set_selection_mode(Gtk::SELECTION_NONE);
    chips_.set_homogeneous(false);
    chips_.set_column_spacing(6);
    chips_.set_row_spacing(6);
    chips_.set_max_children_per_line(8);
    chips_.set_halign(Gtk::ALIGN_START);
    for (const std::string& text : inputs.chips) {
      auto* chip = Gtk::manage(new Gtk::Label(text));
      chip->get_style_context()->add_class(css_class::chip);
      chip->set_line_wrap(true);
      chip->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      chips_.add(*chip);
    }
    pack_start(chips_, false, false);
  }

  // A label without an action, or the reverse, gives no button. The label function returns the
  // text copied here, so asking it again after a change of language yields the same words.
  if (!inputs.primaryLabel.empty() && inputs.onPrimary) {
    primary_ = std::make_unique<BaseButton>(
        scope, [label = inputs.primaryLabel] { return label; }, BaseButtonTone::primary, inputs.onPrimary,
        inputs.primaryIcon, true);
    primary_->set_name("account-primary-action");
    buttons_.pack_start(*primary_, false, false);
  }
  if (!inputs.secondaryLabel.empty() && inputs.onSecondary) {
    secondary_ = std::make_unique<BaseButton>(
        scope, [label = inputs.secondaryLabel] { return label; }, BaseButtonTone::secondary, inputs.onSecondary,
        inputs.secondaryIcon, true);
    secondary_->set_name("account-secondary-action");
    buttons_.pack_start(*secondary_, false, false);
  }
  // An empty button box would still add its top margin and the panel's spacing, so it is packed
  // only when it holds a button.
  if (primary_ || secondary_) {
    buttons_.set_margin_top(6);
    pack_start(buttons_, false, false);
  }
  show_all();
}

// Defined here because the header only forward-declares AccountAvatar and BaseButton, and
// unique_ptr needs the complete types to delete them.
AccountIdentityPanel::~AccountIdentityPanel() = default;

std::vector<std::string> AccountIdentityPanel::chipTexts() const {
  return chipTexts_;
}

}  // namespace lumarex::ui
