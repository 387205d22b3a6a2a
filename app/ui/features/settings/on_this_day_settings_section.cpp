/*
 * Draws the two on-this-day choices, frequency and slideshow size, as dropdown rows in one group.
 * Each build() reads the current values from the settings provider and the choices from the screen
 * logic, so a redraw starts from what is stored at that time. A pick goes to the provider's setter
 * as a spawned task, and the section keeps no copy of it.
 */
#include "ui/features/settings/on_this_day_settings_section.hpp"

#include "core/async.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/settings/library_settings_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

OnThisDaySettingsSection::OnThisDaySettingsSection(SettingsProvider& settings, LocaleScope& scope)
    : SettingsStoreSection(settings, scope) {
  set_name("OnThisDaySettingsSection");
  // build() is virtual, so the first draw waits for this constructor: a call from the base's
  // constructor would not reach this override.
  rebuild();
}

Gtk::Widget* OnThisDaySettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // The handlers below capture this reference and not the section, so they need only the provider
  // to outlive them.
  SettingsProvider& settings = settings_;

  std::vector<BaseDropdownItem<OnThisDayFrequency>> frequencies;
  for (auto& choice : onThisDayFrequencyChoices(texts)) frequencies.push_back({choice.value, choice.label, {}});
  auto* frequency = Gtk::manage(new SettingsDropdownRow<OnThisDayFrequency>(
      {.title = texts.settingsOnThisDayFrequencyLabel(),
       .options = std::move(frequencies),
       .value = settings.onThisDayFrequency(),
       // The store writes only a change; the write ends even when the
       // section has gone.
       .onChanged =
           [&settings](const OnThisDayFrequency& value) {
             spawn(settings.setOnThisDayFrequency(value), "Changing the on-this-day frequency failed");
           }},
      texts.settingsUnlistedValue()));
  frequency->dropdown().set_name("on-this-day-frequency");

  std::vector<BaseDropdownItem<OnThisDaySlideshowSize>> sizes;
  for (auto& choice : onThisDaySlideshowSizeChoices()) sizes.push_back({choice.value, choice.label, {}});
  auto* size = Gtk::manage(new SettingsDropdownRow<OnThisDaySlideshowSize>(
      {.title = texts.settingsOnThisDaySizeLabel(),
       .options = std::move(sizes),
       .value = settings.onThisDaySlideshowSize(),
       .onChanged =
           [&settings](const OnThisDaySlideshowSize& value) {
             spawn(settings.setOnThisDaySlideshowSize(value), "Changing the on-this-day slideshow size failed");
           }},
      texts.settingsUnlistedValue()));
  size->dropdown().set_name("on-this-day-size");

  return Gtk::manage(new SettingsGroup({}, texts.settingsOnThisDayHint(), {frequency, size}));
}

}  // namespace lumarex::ui
