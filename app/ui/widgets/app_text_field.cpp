/*
 * Stacks a label over an entry and wires both in the constructor. The caller's buffer holds the
 * text, the locale scope feeds the label and the entry's accessible name, and the options choose
 * masking, input hints and the Enter action.
 */
#include "ui/widgets/app_text_field.hpp"

#include "themes/theme_css.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

AppTextField::AppTextField(Glib::RefPtr<Gtk::EntryBuffer> controller, LocaleScope& scope, TextSource label,
                           AppTextFieldOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), entry_(controller) {
  ensureComponentStyles();
  get_style_context()->add_class(component_class::textField);
  label_.set_xalign(0.0f);
  label_.get_style_context()->add_class(textRoleClass("bodyMedium"));
  label_.get_style_context()->add_class(css_class::muted);
  label_.set_mnemonic_widget(entry_);
  // Keeps a show_all on a parent from revealing an absent or empty label; the binding below
  // decides visibility.
  label_.set_no_show_all(true);
  if (label) {
    bindText(
        scope, label_,
        [this](const std::string& text) {
          label_.set_text(text);
          label_.set_visible(!text.empty());
        },
        label);
    // Last use of `label`, so it is moved here and not in the binding above.
    bindAccessibleName(scope, entry_, std::move(label));
  }
  pack_start(label_, false, false);
  pack_start(entry_, false, false);

  Gtk::InputHints hints = Gtk::INPUT_HINT_NONE;
  if (options.obscureText) {
    entry_.set_visibility(false);
    entry_.set_invisible_char(0x2022);
    hints = Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI;
    entry_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  } else {
    // `autocorrect` and `keyboardType` count only for unmasked fields.
    hints = options.autocorrect ? (Gtk::INPUT_HINT_SPELLCHECK | Gtk::INPUT_HINT_WORD_COMPLETION)
                                : Gtk::INPUT_HINT_NO_SPELLCHECK;
    entry_.set_input_purpose(options.keyboardType);
  }
  entry_.set_input_hints(hints);
  if (options.onSubmitted) entry_.signal_activate().connect(options.onSubmitted);
  entry_.show();
}

}  // namespace lumarex::ui
