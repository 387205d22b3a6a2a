/*
 * Offers three app-wide preferences as dropdown rows in one group. build() converts the choice
 * lists into dropdown items, takes the current values from the settings provider and starts a
 * write in each change handler. The texts are fetched again on every build, so a rebuild after a
 * language change brings the new labels. These preferences are read without a device class.
 */
#include "ui/features/settings/appearance_settings_section.hpp"

#include "core/async.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/settings/appearance_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

// The first rebuild belongs in this body and not in the base constructor, from which the virtual
// build() could not reach this override.
AppearanceSettingsSection::AppearanceSettingsSection(SettingsProvider& settings, LocaleScope& scope)
    : SettingsStoreSection(settings, scope) {
  set_name("AppearanceSettingsSection");
  rebuild();
}

Gtk::Widget* AppearanceSettingsSection::build() {
  // Used only while the rows are built; no handler keeps this reference, since the catalogue can
  // change with the language.
  const AppLocalizations& texts = catalogueOf(scope_);
  SettingsProvider& settings = settings_;

  // The value type is optional, so an unset language code passes through the dropdown and the
  // setter without a special string.
  std::vector<BaseDropdownItem<std::optional<std::string>>> languages;
  for (auto& choice : languageChoices(texts)) languages.push_back({choice.value, choice.label, {}});
  // Designated initialisers have to follow the order in which the fields are declared, so a new
  // field must go in at its declared place. Fields left out, such as the theme row's description,
  // keep their defaults.
  auto* language = Gtk::manage(new SettingsDropdownRow<std::optional<std::string>>(
      {.title = texts.settingsLanguageTitle(),
       .description = texts.settingsLanguageDescription(),
       .options = std::move(languages),
       .value = settings.languageCode(),
       // The store writes only a change and then notifies; the write ends
       // even when the section has gone.
       .onChanged =
           [&settings](const std::optional<std::string>& code) {
             spawn(settings.setLanguageCode(code), "Changing the language failed");
           },
       .unlistedLabel = languageLabel(texts, settings.languageCode())},
      texts.settingsUnlistedValue()));
  // The name goes to the inner dropdown and not to the row around it.
  language->dropdown().set_name("settings-language");

  std::vector<BaseDropdownItem<AppThemeVariant>> themes;
  for (auto& choice : themeChoices(texts)) themes.push_back({choice.value, choice.label, {}});
  auto* theme = Gtk::manage(new SettingsDropdownRow<AppThemeVariant>({.title = texts.themeSectionTitle(),
                                                                      .options = std::move(themes),
                                                                      .value = settings.themeVariant(),
                                                                      .onChanged =
                                                                          [&settings](const AppThemeVariant& variant) {
                                                                            // The handler holds just the provider, so the write
                                                                            // can finish after a rebuild has replaced this row.
                                                                            spawn(settings.setThemeVariant(variant),
                                                                                  "Changing the theme failed");
                                                                          }},
                                                                     texts.settingsUnlistedValue()));
  theme->dropdown().set_name("settings-theme");

  std::vector<BaseDropdownItem<MediaViewerBackground>> backgrounds;
  for (auto& choice : mediaViewerBackgroundChoices(texts)) {
    // The third member is the item's leading part: here a swatch made from the choice's colour,
    // while the language and theme items leave it empty.
    backgrounds.push_back({choice.value, choice.label, swatchLeading(Color(choice.swatch))});
  }
  auto* background = Gtk::manage(new SettingsDropdownRow<MediaViewerBackground>(
      {.title = texts.mediaViewerBackgroundLabel(),
       .description = texts.mediaViewerBackgroundDescription(),
       .options = std::move(backgrounds),
       .value = settings.mediaViewerBackground(),
       .onChanged =
           [&settings](const MediaViewerBackground& value) {
             spawn(settings.setMediaViewerBackground(value), "Changing the viewer background failed");
           }},
      texts.settingsUnlistedValue()));
  background->dropdown().set_name("settings-viewer-background");

  // The list sets the order on screen. The rows are managed widgets, so the container that takes
  // them deletes them; nothing here keeps a pointer.
  return Gtk::manage(new SettingsGroup({}, {}, {language, theme, background}));
}

}  // namespace lumarex::ui
