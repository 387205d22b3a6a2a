/*
 * Holds two styled building blocks for settings pages: a note box around one given view, and a
 * button whose whole area leads on to another page. Both make sure the settings styles are loaded
 * before they add their style classes, and show their content themselves.
 */
#include "ui/features/settings/settings_callout.hpp"

#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_text.hpp"

namespace lumarex::ui {

SettingsCallout::SettingsCallout(Gtk::Widget& child, SettingsCalloutTone tone)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), tone_(tone) {
  ensureSettingsStyles();
  set_name(tone == SettingsCalloutTone::danger ? "SettingsCallout danger" : "SettingsCallout neutral");
  get_style_context()->add_class(settings_class::callout);
  get_style_context()->add_class(tone == SettingsCalloutTone::danger ? settings_class::calloutDanger
                                                                     : settings_class::calloutNeutral);
  pack_start(child, false, false);
  show_all();
}

SettingsHubRow::SettingsHubRow(const std::string& iconName, const std::string& title, const std::string& subtitle,
                               std::function<void()> onTap)
    : onTap_(std::move(onTap)) {
  ensureSettingsStyles();
  set_name("SettingsHubRow");
  get_style_context()->add_class(settings_class::hubRow);
  // The button holds a packed box and no label of its own, so its accessible name is set by hand,
  // from the title alone.
  get_accessible()->set_name(title);
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  // The pixel size overrides the named icon size given above.
  icon_.set_pixel_size(18);
  icon_.get_style_context()->add_class(css_class::muted);
  chevron_.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
  chevron_.set_pixel_size(18);
  chevron_.get_style_context()->add_class(css_class::muted);
  auto* titleLabel = makeSettingsLabel(SettingsTextStyle::title, "SettingsHubRow title");
  titleLabel->set_text(title);
  auto* subtitleLabel = makeSettingsLabel(SettingsTextStyle::description, "SettingsHubRow subtitle");
  subtitleLabel->set_text(subtitle);
  texts_.pack_start(*titleLabel, false, false);
  texts_.pack_start(*subtitleLabel, false, false);
  row_.pack_start(icon_, false, false);
  // Only the texts expand, which pushes the chevron to the far end.
  row_.pack_start(texts_, true, true);
  row_.pack_start(chevron_, false, false);
  add(row_);
  show_all();
}

// Overrides the button's own click handler, so no signal needs connecting; an empty onTap makes a
// click do nothing.
void SettingsHubRow::on_clicked() {
  if (onTap_) onTap_();
}

}  // namespace lumarex::ui
