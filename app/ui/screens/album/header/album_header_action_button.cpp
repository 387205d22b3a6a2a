/*
 * Keeps a small icon button's sensitivity and opacity in step with two stored values, the action
 * and the enabled flag. The constructor and both setters store their value and then call follow,
 * which derives the look from the pair.
 */
#include "ui/screens/album/header/album_header_action_button.hpp"

#include "themes/theme_css.hpp"
#include "ui/screens/album/header/album_header_styles.hpp"

namespace lumarex::ui {

AlbumHeaderActionButton::AlbumHeaderActionButton(LocaleScope& scope, std::string iconName, TextSource tooltip,
                                                 std::function<void()> action, bool enabled)
    : action_(std::move(action)), enabled_(enabled) {
  ensureAlbumHeaderStyles();
  get_style_context()->add_class(css_class::iconButton);
  get_style_context()->add_class(album_header_class::actionButton);
  set_relief(Gtk::RELIEF_NONE);
  set_size_request(kSize, kSize);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_focus_on_click(false);
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(kIconSize);
  set_image(icon_);
  set_always_show_image(true);
  bindTooltip(scope, *this, tooltip);
  bindAccessibleName(scope, *this, std::move(tooltip));
  follow();
}

void AlbumHeaderActionButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  follow();
}

void AlbumHeaderActionButton::setEnabled(bool enabled) {
  enabled_ = enabled;
  follow();
}

void AlbumHeaderActionButton::setIcon(const std::string& iconName) {
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  // The pixel size takes precedence over the named button size, so the icon is drawn at 18 pixels.
  icon_.set_pixel_size(kIconSize);
}

void AlbumHeaderActionButton::follow() {
  // Insensitive buttons keep their tooltip, and the theme does not dim
  // them a second time (see the header's style sheet).
  set_sensitive(active());
  // Opacity follows the flag alone: enabled without an action gives an insensitive button at 1.0,
  // while a disabled one drops to 0.38.
  icon_.set_opacity(enabled_ ? 1.0 : kDisabledOpacity);
}

void AlbumHeaderActionButton::on_clicked() {
  Gtk::Button::on_clicked();
  // Calling an empty std::function throws, so the action is tested again here.
  if (active()) action_();
}

}  // namespace lumarex::ui
