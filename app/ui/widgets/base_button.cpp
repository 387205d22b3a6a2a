/*
 * Turns a tone into the theme's style classes and ties the button's sensitivity to having an
 * action. The constructor sets look, icon and label, then passes the action to setOnPressed, which
 * stores it for on_clicked.
 */
#include "ui/widgets/base_button.hpp"

#include "themes/theme_css.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

std::string baseButtonToneName(BaseButtonTone tone) {
  switch (tone) {
    case BaseButtonTone::primary:
      return "BaseButtonTone.primary";
    case BaseButtonTone::secondary:
      return "BaseButtonTone.secondary";
    case BaseButtonTone::ghost:
      return "BaseButtonTone.ghost";
    case BaseButtonTone::danger:
      return "BaseButtonTone.danger";
  }
  // Reached only by a value outside the four enumerators.
  return {};
}

BaseButton::BaseButton(LocaleScope& scope, TextSource label, BaseButtonTone tone, std::function<void()> onPressed,
                       std::string iconName, bool expand)
    : tone_(tone) {
  ensureComponentStyles();
  auto style = get_style_context();
  style->add_class(component_class::baseButton);
  switch (tone) {
    case BaseButtonTone::primary:
      style->add_class(css_class::filledButton);
      break;
    case BaseButtonTone::secondary:
      style->add_class(css_class::outlinedButton);
      break;
    case BaseButtonTone::ghost:
      style->add_class(css_class::textButton);
      break;
    // Danger is the ghost look with a second class on top.
    case BaseButtonTone::danger:
      style->add_class(css_class::textButton);
      style->add_class(css_class::dangerButton);
      break;
  }
  if (!iconName.empty()) {
    icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    icon_.set_pixel_size(16);
    // The label keeps 8 pixels from the icon (the button's own box puts
    // them side by side with no gap).
    icon_.set_margin_end(8);
    set_image(icon_);
    set_image_position(Gtk::POS_LEFT);
    // Without this, GTK may hide the image of a button that also has a label, depending on the
    // desktop settings.
    set_always_show_image(true);
  }
  bindButtonLabel(scope, *this, std::move(label));
  set_hexpand(expand);
  set_halign(expand ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  setOnPressed(std::move(onPressed));
}

void BaseButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  // Tests the member, since the parameter has been moved from. An empty function gives false and
  // disables the button.
  set_sensitive(static_cast<bool>(onPressed_));
}

void BaseButton::on_clicked() {
  Gtk::Button::on_clicked();
  if (onPressed_) {
    auto action = onPressed_;  // the action may replace this button's action
    action();
  }
}

}  // namespace lumarex::ui
