/*
 * Holds the sync settings in memory and ties each field to its stored key and codec. The table
 * gathers the entries for the defaults and the load, while each setter works on a single entry. A
 * setter's write and notification go through the link shared with the other sections.
 */
#pragma once

#include <tuple>

#include "models/sync/sync_tuning.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "providers/settings/settings_section.hpp"

namespace lumarex::settings {

// How the library syncs, and whether the app is used without an account.
struct SyncValues {
  int syncAggressiveness{};
  bool syncOnMobileData{};  // read only: nothing here writes it
  bool usesAppWithoutAccount{};
  bool syncPinnedAlbums{};

  bool operator==(const SyncValues&) const = default;
};

class SyncSection : public SettingsSection {
 public:
  // An absent key reads as 3, a stored 0 as 1 and a stored 9 as 5.
  static constexpr auto kSyncAggressiveness =
      setting("settings.sync_aggressiveness", &SyncValues::syncAggressiveness, ClampedLevel{3, 1, 5});
  static constexpr auto kSyncOnMobileData =
      setting("settings.sync_on_mobile_data", &SyncValues::syncOnMobileData, Flag{false});
  // False removes the key, which reads back as false because the fallback is false too.
  static constexpr auto kUsesAppWithoutAccount = setting(
      "settings.uses_app_without_account", &SyncValues::usesAppWithoutAccount, Flag{false, /*keptOnlyWhileTrue=*/true});
  static constexpr RetiredKey kCrashReportingEnabled{"settings.crash_reporting_enabled"};
  // The fallback is true, so false has to be stored; removing the key would turn it back on.
  static constexpr auto kSyncPinnedAlbums =
      setting("settings.sync_pinned_albums", &SyncValues::syncPinnedAlbums, Flag{true});

  // In the order the load reads them.
  static constexpr std::tuple kTable{kSyncAggressiveness, kSyncOnMobileData, kUsesAppWithoutAccount,
                                     kCrashReportingEnabled, kSyncPinnedAlbums};

  // The base keeps a reference to `link`, which must outlive the section.
  explicit SyncSection(SettingsLink& link);

  const SyncValues& values() const { return values_; }
  void load(const std::shared_ptr<PreferencesStore>& store);

  Task<void> setSyncAggressiveness(int level);
  Task<void> setSyncPinnedAlbums(bool flag);
  Task<void> setUsesAppWithoutAccount(bool flag);

 private:
  // A running setter holds a reference to this across its wait, so the section must outlive it.
  SyncValues values_;
};

}  // namespace lumarex::settings
