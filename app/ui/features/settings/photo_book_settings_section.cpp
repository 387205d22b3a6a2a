/*
 * Builds one settings group of three choice rows for a single device class and writes each pick
 * back to the settings provider under that same class. The stored preferences are read once per
 * build and become the rows' current values.
 */
#include "ui/features/settings/photo_book_settings_section.hpp"

#include "providers/settings_provider.hpp"
#include "screen_logic/settings/book_and_sync_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

PhotoBookSettingsSection::PhotoBookSettingsSection(SettingsProvider& settings, LocaleScope& scope, DeviceClass device)
    : SettingsStoreSection(settings, scope), device_(device) {
  set_name("PhotoBookSettingsSection");
  // A virtual call made while the base constructor runs would not reach this class's build(), and
  // device_ is set only after the base, so the first build is started here.
  rebuild();
}

Gtk::Widget* PhotoBookSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // Local names let the row callbacks capture the provider and the device without capturing the
  // section itself.
  SettingsProvider& settings = settings_;
  const DeviceClass device = device_;
  const GalleryPreferences prefs = settings.albumPreferencesForDevice(device);
  return Gtk::manage(new SettingsGroup(
      {}, {},
      {choiceRow<PhotoBookPageTone>(
           texts.photoBookPageToneLabel(), {}, photoBookPageToneChoices(texts), prefs.photoBookPageTone,
           [&settings, device](PhotoBookPageTone v) { return settings.setPhotoBookPageTone(device, v); },
           "book-page-tone"),
       choiceRow<PhotoBookLayoutMode>(
           texts.photoBookLayoutModeLabel(), {}, photoBookLayoutModeChoices(texts), prefs.photoBookLayoutMode,
           [&settings, device](PhotoBookLayoutMode v) { return settings.setPhotoBookLayoutMode(device, v); },
           "book-layout-mode"),
       choiceRow<PhotoBookPagePadding>(
           texts.photoBookPagePaddingLabel(), {}, photoBookPagePaddingChoices(), prefs.photoBookPagePadding,
           [&settings, device](PhotoBookPagePadding v) { return settings.setPhotoBookPagePadding(device, v); },
           "book-page-padding")}));
}

}  // namespace lumarex::ui
