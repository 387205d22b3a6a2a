/*
 * Offers the sync level as a dropdown and the pinned albums as a switch. build reads both values
 * from the settings store, and the rows' closures write back to it. The base class builds again
 * after the store signals a change, so the values the closures compare against are renewed with
 * the rows.
 */
#include "ui/features/settings/sync_settings_section.hpp"

#include "providers/settings_provider.hpp"
#include "screen_logic/settings/book_and_sync_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

SyncSettingsSection::SyncSettingsSection(SettingsProvider& settings, LocaleScope& scope)
    : SettingsStoreSection(settings, scope) {
  set_name("SyncSettingsSection");
  // Runs here because the base constructor could not reach this class's build.
  rebuild();
}

Gtk::Widget* SyncSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // A local reference lets the closures capture the store instead of the section.
  SettingsProvider& settings = settings_;
  // A level stored out of range shows, and is compared, as the level it
  // applies as.
  auto* level = choiceRow<int>(
      texts.settingsSyncAggressivenessLabel(), texts.settingsSyncAggressivenessDescription(),
      syncAggressivenessChoices(texts), shownSyncAggressiveness(settings.syncAggressiveness()),
      [&settings](int chosen) { return settings.setSyncAggressiveness(chosen); }, "sync-aggressiveness");
  const bool pinned = settings.syncPinnedAlbums();
  auto* pinnedRow = Gtk::manage(new SettingsSwitchRow({.title = texts.settingsSyncPinnedAlbumsLabel(),
                                                       .description = texts.settingsSyncPinnedAlbumsDescription(),
                                                       .value = pinned,
                                                       .onChanged = [&settings, pinned](bool on) {
                                                         // pinned is the value read at build: a row built
                                                         // with true writes nothing when true is reported,
                                                         // and writes when false is.
                                                         if (on == pinned) return;
                                                         // The store's write ends even when the section has gone.
                                                         spawn(settings.setSyncPinnedAlbums(on),
                                                               "The pinned albums setting was not saved");
                                                       }}));
  pinnedRow->toggle().set_name("sync-pinned-albums");
  return Gtk::manage(new SettingsGroup({}, {}, {level, pinnedRow}));
}

}  // namespace lumarex::ui
