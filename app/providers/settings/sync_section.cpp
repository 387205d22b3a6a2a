/*
 * Loads the sync values through the table and hands each setter to the base class's `change`.
 */
#include "providers/settings/sync_section.hpp"

namespace lumarex::settings {

SyncSection::SyncSection(SettingsLink& link) : SettingsSection(link), values_(defaultsOf<SyncValues>(kTable)) {}

void SyncSection::load(const std::shared_ptr<PreferencesStore>& store) {
  loadSettings(store, "", values_, kTable);
}

// A level of 9 is clamped to 5 before the comparison, so nothing is written when 5 is already
// held.
Task<void> SyncSection::setSyncAggressiveness(int level) {
  return change(values_, kSyncAggressiveness, level);
}

Task<void> SyncSection::setSyncPinnedAlbums(bool flag) {
  return change(values_, kSyncPinnedAlbums, flag);
}

Task<void> SyncSection::setUsesAppWithoutAccount(bool flag) {
  return change(values_, kUsesAppWithoutAccount, flag);
}

}  // namespace lumarex::settings
