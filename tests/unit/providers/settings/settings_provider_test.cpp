/*
 * Drives a SettingsProvider over a write-counting store and checks what load() reads, which key
 * each setter writes and how often listeners hear of it. Many tests call loaded(), which resets
 * the notification count and write log after the load, then run a setter to its end and compare
 * memory, store and counters. reloaded() opens the backing file again to show that values outlive
 * the provider. Tests about overlapping changes start tasks by hand and finish them later, because
 * run() leaves no gap to look into. Loops share one fixture, so cases that leave values behind
 * call useFreshStore().
 */
#include "providers/settings_provider.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/task_scope.hpp"
#include "providers/album_id_encoding.hpp"
#include "support/wait.hpp"
#include "unit/providers/settings/settings_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

using Settings = SettingsFixture;

// Reads one key as T. An absent key gives nullopt quietly; a value of another kind also gives
// nullopt but fails the test, so a missing write and a wrongly typed one can be told apart. T must
// be one of the variant's own alternatives, such as std::int64_t for whole numbers.
template <typename T>
std::optional<T> stored(const PreferencesStore& store, const std::string& key) {
  auto value = store.get(key);
  if (!value) return std::nullopt;
  // get_if wants a pointer to the variant inside the optional, and answers null on another kind
  // where std::get would throw.
  if (auto* typed = std::get_if<T>(&*value)) return *typed;
  ADD_FAILURE() << key << " holds another kind";
  return std::nullopt;
}

// Lets work that was started and not waited for run to its end.
Task<void> settle() {
  // Four turns are a fixed allowance, not a wait on a condition: work that needs more turns of the
  // loop is still unfinished when this returns.
  for (int i = 0; i < 4; ++i) co_await yieldToLoop();
}

TEST_F(Settings, AFreshInstallLoadsTheDefaults) {
  auto& s = loaded();
  EXPECT_EQ(s.themeVariant(), AppThemeVariant::system);
  EXPECT_EQ(s.languageCode(), std::nullopt);
  EXPECT_EQ(s.appLocale(), std::nullopt);
  EXPECT_EQ(s.mediaViewerBackground(), MediaViewerBackground::black);
  EXPECT_EQ(s.thumbnailCacheQualityLevel(), 2);
  EXPECT_EQ(s.syncAggressiveness(), 3);
  EXPECT_EQ(s.syncTuning().level, 3);
  EXPECT_TRUE(s.syncPinnedAlbums());
  EXPECT_FALSE(s.syncOnMobileData());
  EXPECT_EQ(s.onThisDayFrequency(), OnThisDayFrequency::weekly);
  EXPECT_EQ(s.onThisDaySlideshowSize(), OnThisDaySlideshowSize::twenty);
  EXPECT_EQ(s.hiddenAlbumCount(), 0u);
  EXPECT_TRUE(s.knownTripIds().empty());
  EXPECT_EQ(s.occasionsHomeOverride(), std::nullopt);
  EXPECT_EQ(s.onThisDayLastShownAt(), std::nullopt);
  // Nothing is stored for any device class, so each one answers with the built-in gallery
  // preferences.
  for (auto c : kDeviceClasses) EXPECT_EQ(s.albumPreferencesForDevice(c), kBuiltInGalleryPreferences);
  // The argument is the caller's fallback, given back only because no width is stored. Later tests
  // pass the same 272 and get the stored width instead.
  EXPECT_EQ(s.sidebarWidthForDevice(272), 272);
  EXPECT_EQ(s.cameraAlbumId(), std::nullopt);
  EXPECT_TRUE(s.needsLibrarySetup());
  EXPECT_EQ(s.effectiveAlbumsFolderPath(), "/home/u/Pictures/Lumarex");
  // loaded() does not clear appliedProfiles, so the profile that load() applied for the default
  // level 2 is still listed here.
  EXPECT_THAT(appliedProfiles, ElementsAre("l2-s320-q78"));
  // loaded() clears the write log after the load, so this covers the getters above and not the
  // load itself.
  EXPECT_EQ(store->writes(), 0);
}

TEST_F(Settings, LoadNotifiesOnceAndSetupIsNeededOnlyWithAPlatformFolder) {
  platformFolder = {};
  auto provider = makeProvider();
  run(provider->load());
  // The provider is made and loaded by hand here because loaded() would reset the very count being
  // checked.
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(provider->needsLibrarySetup());
  EXPECT_EQ(provider->effectiveAlbumsFolderPath(), std::nullopt);

  // With a platform folder offered from here on, only the completed flag can keep setup from being
  // due, so the next check also proves that the flag was read back.
  store->seed("settings.library_setup_completed", true);
  // The blanks and the newline are there to be trimmed: the provider must report "/p/Lumarex".
  platformFolder = {true, "  /p/Lumarex \n"};
  auto again = reloaded();
  EXPECT_FALSE(again->needsLibrarySetup());
  EXPECT_EQ(again->platformDefaultAlbumsFolderPath(), "/p/Lumarex");
}

TEST_F(Settings, BeforeLoadSettersChangeMemoryAndNotifyButWriteNothing) {
  // makeProvider() connects the notification counter but does not load, so the three changes below
  // reach memory and listeners only.
  provider = makeProvider();
  run(provider->setThemeVariant(AppThemeVariant::cream));
  run(provider->setAlbumHidden("a", true));
  run(provider->setAlbumViewMode(DeviceClass::desktop, CollectionViewMode::list));
  EXPECT_EQ(provider->themeVariant(), AppThemeVariant::cream);
  EXPECT_TRUE(provider->isAlbumHidden("a"));
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(store->writes(), 0);
}

// Each setter that changes a value: memory first, one write, then exactly one
// notification, by which time the store holds the new value.
TEST_F(Settings, AChangeIsWrittenBeforeTheOneNotification) {
  // One row names a key, the change that should write it and the value expected there. Variants
  // compare equal only when kind and value both match, so the expected values spell out
  // std::string, std::int64_t or a real number.
  struct Case {
    const char* key;
    std::function<Task<void>(SettingsProvider&)> change;
    PreferenceValue expected;
  };
  // Some rows pass values out of range to show that the clamped value is what gets stored:
  // thumbnail level 7 becomes 4, sync levels 6 and -2 become 5 and 1, widths 150 and 900 become
  // 200.0 and 600.0. Theme storage names differ from the enumerators: darker is stored as "black"
  // and black as "true_black".
  const std::vector<Case> cases = {
      {"settings.theme", [](auto& s) { return s.setThemeVariant(AppThemeVariant::darker); }, std::string("black")},
      {"settings.theme", [](auto& s) { return s.setThemeVariant(AppThemeVariant::black); }, std::string("true_black")},
      {"settings.language", [](auto& s) { return s.setLanguageCode("ro"); }, std::string("ro")},
      {"settings.media_viewer_background",
       [](auto& s) { return s.setMediaViewerBackground(MediaViewerBackground::darkGrey); }, std::string("dark_grey")},
      {"settings.camera_album_id", [](auto& s) { return s.setCameraAlbumId("cam"); }, std::string("cam")},
      {"settings.camera_history_import_decision", [](auto& s) { return s.setCameraHistoryImportDecision("skip"); },
       std::string("skip")},
      {"settings.camera_history_album_id", [](auto& s) { return s.setCameraHistoryAlbumId("h"); }, std::string("h")},
      {"settings.push_permission_prompt_suppressed", [](auto& s) { return s.setPushPermissionPromptSuppressed(); },
       true},
      {"settings.full_file_access_offered", [](auto& s) { return s.markFullFileAccessOffered(); }, true},
      {"settings.default_albums_folder_path", [](auto& s) { return s.setDefaultAlbumsFolderPath("  /srv/a\t"); },
       std::string("/srv/a")},
      {"settings.thumbnail_cache_quality_level", [](auto& s) { return s.setThumbnailCacheQualityLevel(7); },
       std::int64_t{4}},
      {"settings.sync_aggressiveness", [](auto& s) { return s.setSyncAggressiveness(6); }, std::int64_t{5}},
      {"settings.sync_aggressiveness", [](auto& s) { return s.setSyncAggressiveness(-2); }, std::int64_t{1}},
      {"settings.sync_pinned_albums", [](auto& s) { return s.setSyncPinnedAlbums(false); }, false},
      {"settings.uses_app_without_account", [](auto& s) { return s.setUsesAppWithoutAccount(true); }, true},
      {"settings.on_this_day.frequency", [](auto& s) { return s.setOnThisDayFrequency(OnThisDayFrequency::monthly); },
       std::string("monthly")},
      {"settings.on_this_day.slideshow_size",
       [](auto& s) { return s.setOnThisDaySlideshowSize(OnThisDaySlideshowSize::fifty); }, std::int64_t{50}},
      {"settings.hidden_album_ids", [](auto& s) { return s.setAlbumHidden("x", true); }, std::vector<std::string>{"x"}},
      {"layout.desktop.sidebar_width", [](auto& s) { return s.setSidebarWidth(150); }, 200.0},
      {"layout.desktop.sidebar_width", [](auto& s) { return s.setSidebarWidth(900); }, 600.0},
      {"layout.desktop.sidebar_width", [](auto& s) { return s.setSidebarWidth(321.5); }, 321.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto& s = loaded();
    std::optional<PreferenceValue> atNotification;
    int heard = 0;
    // Connected after loaded(), so the load's own notification is not heard. The lambda refers to
    // locals of this loop pass while the provider outlives them, hence the disconnect right after
    // the change.
    sigc::connection connection = s.signal_changed().connect([&] {
      ++heard;
      // Reading the store inside the callback is what shows the order: a notification sent before
      // the write would find the old value or none.
      atNotification = store->get(c.key);
    });
    run(c.change(s));
    connection.disconnect();
    EXPECT_EQ(store->writes(), 1);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(atNotification, c.expected);
    EXPECT_EQ(store->get(c.key), c.expected);
    // Several rows share a key, so each must start from the defaults and not from what the row
    // before it stored.
    useFreshStore();
  }
}

TEST_F(Settings, ASetterWithTheValueItHasWritesNothingAndNotifiesNobody) {
  // Each row asks for what a fresh provider already has, sometimes in a roundabout way: "pt" and
  // "EN" are not accepted codes and so mean no language, and a blank folder trims to no folder. A
  // changed default would need a changed row here.
  const std::vector<std::pair<const char*, std::function<Task<void>(SettingsProvider&)>>> cases = {
      {"theme", [](auto& s) { return s.setThemeVariant(AppThemeVariant::system); }},
      {"language none", [](auto& s) { return s.setLanguageCode(std::nullopt); }},
      {"language outside the six", [](auto& s) { return s.setLanguageCode("pt"); }},
      {"language in capitals", [](auto& s) { return s.setLanguageCode("EN"); }},
      {"background", [](auto& s) { return s.setMediaViewerBackground(MediaViewerBackground::black); }},
      {"thumbnail level", [](auto& s) { return s.setThumbnailCacheQualityLevel(2); }},
      {"sync level", [](auto& s) { return s.setSyncAggressiveness(3); }},
      {"pinned", [](auto& s) { return s.setSyncPinnedAlbums(true); }},
      {"without account", [](auto& s) { return s.setUsesAppWithoutAccount(false); }},
      {"frequency", [](auto& s) { return s.setOnThisDayFrequency(OnThisDayFrequency::weekly); }},
      {"slideshow", [](auto& s) { return s.setOnThisDaySlideshowSize(OnThisDaySlideshowSize::twenty); }},
      {"camera album", [](auto& s) { return s.setCameraAlbumId(std::nullopt); }},
      {"blank folder", [](auto& s) { return s.setDefaultAlbumsFolderPath(" \t "); }},
      {"unhide a visible album", [](auto& s) { return s.setAlbumHidden("a", false); }},
      {"unhide all with none hidden", [](auto& s) { return s.unhideAllAlbums(); }},
      {"no home", [](auto& s) { return s.setOccasionsHomeOverride(std::nullopt); }},
      {"no trips", [](auto& s) { return s.rememberTrips({}); }},
      {"same album id", [](auto& s) { return s.replaceAlbumId("a", "a"); }},
      {"album id that nothing holds", [](auto& s) { return s.replaceAlbumId("a", "b"); }},
  };
  // No fresh store is needed between rows: a row that passes has written nothing, so the next load
  // meets the same empty store.
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    auto& s = loaded();
    run(change(s));
    EXPECT_EQ(store->writes(), 0);
    EXPECT_EQ(notifications, 0);
  }
}

TEST_F(Settings, ASetterCalledDuringAnotherOnesWriteSeesItsValue) {
  auto& s = loaded();
  auto first = s.setAlbumViewMode(DeviceClass::desktop, CollectionViewMode::list);
  // start() runs the change up to its first suspension. By then memory holds the new view mode,
  // but the write is still pending and nobody has been told.
  first.start();
  EXPECT_EQ(s.albumPreferencesForDevice(DeviceClass::desktop).viewMode, CollectionViewMode::list);
  EXPECT_EQ(notifications, 0);
  // A gallery setter writes every field of its class, so this one must build on memory. Starting
  // from the stored values instead, it would write the old view mode back over list.
  auto second = s.setAlbumGridStyle(DeviceClass::desktop, GridLayoutStyle::masonry);
  second.start();
  finish(first);
  finish(second);
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.view_mode"), "list");
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.grid_style"), "masonry");
  // auto copies the preferences, which is needed because the provider behind the temporary pointer
  // is destroyed at the end of this statement.
  auto g = reloaded()->albumPreferencesForDevice(DeviceClass::desktop);
  EXPECT_EQ(g.viewMode, CollectionViewMode::list);
  EXPECT_EQ(g.gridStyle, GridLayoutStyle::masonry);
}

// A removal made while an earlier write of the same key has not landed yet
// must still reach the store: the file ends as memory says, also after a
// reload.
TEST_F(Settings, ARemovalDuringAPendingWriteOfTheSameKeyIsNotLost) {
  struct Case {
    const char* name;
    std::function<Task<void>(SettingsProvider&)> first;
    std::function<Task<void>(SettingsProvider&)> second;
    // Keys that must be absent once both changes have ended.
    std::vector<std::string> goneKeys;
  };
  const auto d = DeviceClass::desktop;
  // In each row the second change takes away what the first one is still writing. Take the
  // language row: "fr" is on its way while the store has no such key yet, so a removal skipped
  // because the key looks absent would let "fr" land afterwards and return at the next start. The
  // last row differs in that the old album's pair must go while a pair for the new id is written.
  const std::vector<Case> cases = {
      {"hidden album",
       [](auto& s) { return s.setAlbumHidden("a", true); },
       [](auto& s) { return s.setAlbumHidden("a", false); },
       {"settings.hidden_album_ids"}},
      {"unhide all",
       [](auto& s) { return s.setAlbumHidden("a", true); },
       [](auto& s) { return s.unhideAllAlbums(); },
       {"settings.hidden_album_ids"}},
      {"camera album",
       [](auto& s) { return s.setCameraAlbumId("cam"); },
       [](auto& s) { return s.setCameraAlbumId(std::nullopt); },
       {"settings.camera_album_id"}},
      {"language",
       [](auto& s) { return s.setLanguageCode("fr"); },
       [](auto& s) { return s.setLanguageCode(std::nullopt); },
       {"settings.language"}},
      {"without account",
       [](auto& s) { return s.setUsesAppWithoutAccount(true); },
       [](auto& s) { return s.setUsesAppWithoutAccount(false); },
       {"settings.uses_app_without_account"}},
      {"albums folder",
       [](auto& s) { return s.setDefaultAlbumsFolderPath("/x"); },
       [](auto& s) { return s.resetDefaultAlbumsFolderPath(); },
       {"settings.default_albums_folder_path"}},
      {"trips",
       [](auto& s) { return s.markTripsOfferShown(); },
       [](auto& s) { return s.forgetTrips(); },
       {"settings.occasions.offer_last_shown_at"}},
      {"album sort scope",
       [d](auto& s) { return s.setAlbumSortScope("al", d, AlbumMediaSortScope::currentAlbum); },
       [d](auto& s) { return s.setAlbumSortScope("al", d, AlbumMediaSortScope::allAlbums); },
       {"albums.desktop.sort_override.al.field", "albums.desktop.sort_override.al.direction"}},
      {"re-keyed album",
       [d](auto& s) { return s.setAlbumSortFieldForAlbum("old", AlbumMediaSortField::name, d); },
       [](auto& s) { return s.replaceAlbumId("old", "new"); },
       {"albums.desktop.sort_override.old.field", "albums.desktop.sort_override.old.direction"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& s = loaded();
    // Both changes are started before either is finished. Running the first to its end would land
    // its write, and the second would then be an ordinary removal.
    auto pending = c.first(s);
    pending.start();
    auto second = c.second(s);
    second.start();
    finish(pending);
    finish(second);
    for (const auto& key : c.goneKeys) EXPECT_FALSE(store->contains(key)) << key;
    // The checks below run for each row, whichever setting it touched. They hold together because
    // a row starts on an empty store and ends with its own setting back at the default.
    auto r = reloaded();
    EXPECT_FALSE(r->isAlbumHidden("a"));
    EXPECT_EQ(r->cameraAlbumId(), std::nullopt);
    EXPECT_EQ(r->languageCode(), std::nullopt);
    EXPECT_FALSE(r->usesAppWithoutAccount());
    EXPECT_EQ(r->defaultAlbumsFolderPath(), std::nullopt);
    EXPECT_EQ(r->occasionsOfferLastShownAt(), std::nullopt);
    EXPECT_EQ(r->albumSortScopeForAlbum("al", d), AlbumMediaSortScope::allAlbums);
    EXPECT_EQ(r->albumSortScopeForAlbum("old", d), AlbumMediaSortScope::allAlbums);
    useFreshStore();
  }
}

TEST_F(Settings, TheThumbnailCacheHearsANewLevelBeforeItIsWritten) {
  auto& s = loaded();
  auto change = s.setThumbnailCacheQualityLevel(0);
  change.start();
  // The first entry comes from the load and the second from the change just started. The store has
  // no level yet, so the profile was applied ahead of the write.
  EXPECT_THAT(appliedProfiles, ElementsAre("l2-s320-q78", "l0-s128-q55"));
  EXPECT_FALSE(store->contains("settings.thumbnail_cache_quality_level"));
  finish(change);
  EXPECT_EQ(stored<std::int64_t>(*store, "settings.thumbnail_cache_quality_level"), 0);
  EXPECT_EQ(s.thumbnailCacheProfile().cacheKey(), "l0-s128-q55");
}

TEST_F(Settings, SecondCallsOfChangingSettersAreSilent) {
  auto& s = loaded();
  run(s.setThumbnailCacheQualityLevel(7));
  // 7 was clamped to 4, so asking for 4 changes nothing. The width pair below works the same way,
  // with 900 kept as 600.
  run(s.setThumbnailCacheQualityLevel(4));
  run(s.setAlbumHidden("a", true));
  run(s.setAlbumHidden("a", true));
  run(s.setSidebarWidth(900));
  run(s.setSidebarWidth(600));
  run(s.setPushPermissionPromptSuppressed());
  run(s.setPushPermissionPromptSuppressed());
  // Eight calls make four pairs, and only the first of each pair writes and notifies.
  EXPECT_EQ(store->writes(), 4);
  EXPECT_EQ(notifications, 4);
  EXPECT_THAT(appliedProfiles, ElementsAre("l2-s320-q78", "l4-s640-q90"));
}

TEST_F(Settings, ASidebarWidthThatIsNotANumberIsIgnored) {
  auto& s = loaded();
  run(s.setSidebarWidth(std::numeric_limits<double>::quiet_NaN()));
  // Unlike NaN, infinity can be ordered against the bounds, so it clamps to the upper one, 600.
  // That is the single write and the single notification expected below.
  run(s.setSidebarWidth(std::numeric_limits<double>::infinity()));
  EXPECT_THAT(store->writeLog(), ElementsAre("set layout.desktop.sidebar_width"));
  EXPECT_EQ(s.sidebarWidthForDevice(272), 600.0);
  EXPECT_EQ(notifications, 1);
}

TEST_F(Settings, NumbersAreClampedWhenRead) {
  // The stored numbers come first and the values the getters must give for them last, in the same
  // order.
  struct Case {
    std::int64_t thumbnails, sync;
    double sidebar;
    int expectedThumbnails, expectedSync;
    double expectedSidebar;
  };
  // The first two rows lie outside the ranges on both sides and the last two sit exactly on the
  // bounds: 0 to 4 for thumbnails, 1 to 5 for sync and 200 to 600 for the sidebar. Stored 9, 0 and
  // 1000.0 must read as 4, 1 and 600.0.
  for (const auto& c : std::vector<Case>{{9, 0, 1000.0, 4, 1, 600.0},
                                         {-3, 9, 10.0, 0, 5, 200.0},
                                         {0, 1, 200.0, 0, 1, 200.0},
                                         {4, 5, 600.0, 4, 5, 600.0}}) {
    // Each row seeds the same three keys again, so the loop can keep one store.
    store->seed("settings.thumbnail_cache_quality_level", c.thumbnails);
    store->seed("settings.sync_aggressiveness", c.sync);
    store->seed("layout.desktop.sidebar_width", c.sidebar);
    auto& s = loaded();
    EXPECT_EQ(s.thumbnailCacheQualityLevel(), c.expectedThumbnails);
    EXPECT_EQ(s.syncAggressiveness(), c.expectedSync);
    EXPECT_EQ(s.syncTuning().level, c.expectedSync);
    EXPECT_EQ(s.sidebarWidthForDevice(272), c.expectedSidebar);
    // appliedProfiles grows with each load in the loop, so only its last entry belongs to this
    // row.
    EXPECT_EQ(appliedProfiles.back(), thumbnailCacheProfileForLevel(c.expectedThumbnails).cacheKey());
  }
}

TEST_F(Settings, StoredTextsOutsideTheirSetsReadAsDefaults) {
  // The value has the right kind but is no storage name: the darker theme is stored as "black".
  // Texts and numbers outside their sets fall back to the default, whereas a value of the wrong
  // kind fails the whole load.
  store->seed("settings.theme", std::string("darker"));
  store->seed("settings.language", std::string("EN"));
  store->seed("settings.media_viewer_background", std::string("Black"));
  store->seed("settings.on_this_day.frequency", std::string("fortnightly"));
  store->seed("settings.on_this_day.slideshow_size", std::int64_t{30});
  store->seed("settings.on_this_day.last_shown_at", std::string("yesterday"));
  // Month 13 does not exist, so a text shaped like a date must still be rejected and read as never
  // shown.
  store->seed("settings.occasions.offer_last_shown_at", std::string("2024-13-01T00:00:00.000"));
  store->seed("settings.default_albums_folder_path", std::string("   "));
  // "seconds10" is not a storage name for either key; the ten-second overlay timeout, for one, is
  // stored as "10s". Both fields fall back, which leaves the class equal to the built-in
  // preferences.
  store->seed("albums.desktop.view_mode", std::string("seconds10"));
  store->seed("albums.desktop.media_viewer_overlay_timeout", std::string("seconds10"));
  auto& s = loaded();
  EXPECT_EQ(s.themeVariant(), AppThemeVariant::system);
  EXPECT_EQ(s.languageCode(), std::nullopt);
  EXPECT_EQ(s.mediaViewerBackground(), MediaViewerBackground::black);
  EXPECT_EQ(s.onThisDayFrequency(), OnThisDayFrequency::weekly);
  EXPECT_EQ(s.onThisDaySlideshowSize(), OnThisDaySlideshowSize::twenty);
  EXPECT_EQ(s.onThisDayLastShownAt(), std::nullopt);
  EXPECT_EQ(s.occasionsOfferLastShownAt(), std::nullopt);
  EXPECT_EQ(s.defaultAlbumsFolderPath(), std::nullopt);
  EXPECT_EQ(s.albumPreferencesForDevice(DeviceClass::desktop), kBuiltInGalleryPreferences);
}

TEST_F(Settings, StoredNamesAreReadByTheirStorageNames) {
  // The storage name "black" means the darker variant, not AppThemeVariant::black, which is stored
  // as "true_black". Mixing the two up would change the theme of a user who has already chosen
  // one.
  store->seed("settings.theme", std::string("black"));
  store->seed("settings.language", std::string("de"));
  store->seed("settings.media_viewer_background", std::string("dark_grey"));
  store->seed("settings.on_this_day.frequency", std::string("never"));
  store->seed("settings.on_this_day.slideshow_size", std::int64_t{10});
  auto& s = loaded();
  EXPECT_EQ(s.themeVariant(), AppThemeVariant::darker);
  EXPECT_EQ(s.languageCode(), "de");
  EXPECT_EQ(s.appLocale(), (AppLocale{"de", "", ""}));
  EXPECT_EQ(s.mediaViewerBackground(), MediaViewerBackground::darkGrey);
  EXPECT_EQ(s.onThisDayFrequency(), OnThisDayFrequency::never);
  EXPECT_EQ(s.onThisDaySlideshowSize(), OnThisDaySlideshowSize::ten);
}

TEST_F(Settings, TheSystemThemeFollowsThePlatformWithLightOrMidnight) {
  auto& s = loaded();
  EXPECT_EQ(s.themeVariantFor(Brightness::dark), AppThemeVariant::midnight);
  EXPECT_EQ(s.themeVariantFor(Brightness::light), AppThemeVariant::light);
  // A variant chosen by name ignores the platform's brightness; only the system variant looks at
  // it.
  run(s.setThemeVariant(AppThemeVariant::dark));
  EXPECT_EQ(s.themeVariantFor(Brightness::light), AppThemeVariant::dark);
  EXPECT_EQ(s.themeVariantFor(Brightness::dark), AppThemeVariant::dark);
}

TEST_F(Settings, EverySettingSurvivesAReload) {
  auto& s = loaded();
  HomeLocation home{48.5, 9.25, 12, MediaPlaceName{"Tübingen", "BW", "DE", "Germany"}};
  // The clock is set once before the trips offer is marked and again before On This Day is marked,
  // so the two stored times differ and a mix-up of their keys would show. The odd 123456
  // microseconds test that the fraction survives being written as text.
  time->setWallTime(Clock::WallTime(std::chrono::seconds(1'717'171'717) + 123456us));
  run(s.setThemeVariant(AppThemeVariant::highContrast));
  run(s.setLanguageCode("it"));
  run(s.setMediaViewerBackground(MediaViewerBackground::cream));
  run(s.setCameraAlbumId("cam"));
  run(s.setCameraHistoryImportDecision("import"));
  run(s.setCameraHistoryAlbumId("hist"));
  run(s.setPushPermissionPromptSuppressed());
  run(s.completeLibrarySetup("/data/albums"));
  run(s.setAlbumHidden("b", true));
  run(s.setAlbumHidden("a", true));
  run(s.markFullFileAccessOffered());
  run(s.setThumbnailCacheQualityLevel(1));
  run(s.markTripsOfferShown());
  run(s.rememberTrips({"t1", "t2"}));
  run(s.setOccasionsHomeOverride(home));
  run(s.setOnThisDayFrequency(OnThisDayFrequency::daily));
  run(s.setOnThisDaySlideshowSize(OnThisDaySlideshowSize::ten));
  time->setWallTime(Clock::WallTime(std::chrono::seconds(1'717'000'000)));
  run(s.markOnThisDayShown());
  run(s.setSyncAggressiveness(4));
  run(s.setUsesAppWithoutAccount(true));
  run(s.setSyncPinnedAlbums(false));
  run(s.setSidebarWidth(400));
  // These three are put straight into the store, so the provider behind s never learns of them;
  // only the reloaded one does.
  store->seed("settings.sync_on_mobile_data", true);
  store->seed("settings.camera_history_album_title", std::string("Camera 2019"));
  store->seed("settings.camera_history_import_cutoff", std::int64_t{1'700'000'000'000});

  auto r = reloaded();
  EXPECT_EQ(r->themeVariant(), AppThemeVariant::highContrast);
  EXPECT_EQ(r->languageCode(), "it");
  EXPECT_EQ(r->mediaViewerBackground(), MediaViewerBackground::cream);
  EXPECT_EQ(r->cameraAlbumId(), "cam");
  EXPECT_EQ(r->cameraHistoryImportDecision(), "import");
  EXPECT_EQ(r->cameraHistoryAlbumId(), "hist");
  EXPECT_EQ(r->cameraHistoryAlbumTitle(), "Camera 2019");
  EXPECT_EQ(r->cameraHistoryImportCutoff(), std::int64_t{1'700'000'000'000});
  EXPECT_TRUE(r->pushPermissionPromptSuppressed());
  EXPECT_TRUE(r->librarySetupCompleted());
  EXPECT_FALSE(r->needsLibrarySetup());
  EXPECT_EQ(r->defaultAlbumsFolderPath(), "/data/albums");
  EXPECT_EQ(r->effectiveAlbumsFolderPath(), "/data/albums");
  // "b" was hidden before "a", and the list keeps that order instead of sorting.
  EXPECT_THAT(r->hiddenAlbumIds(), ElementsAre("b", "a"));
  EXPECT_TRUE(r->fullFileAccessOffered());
  EXPECT_EQ(r->thumbnailCacheQualityLevel(), 1);
  // reloaded() returns a separate provider and leaves the one behind s alive, so the two can be
  // compared.
  EXPECT_EQ(r->occasionsOfferLastShownAt(), s.occasionsOfferLastShownAt());
  EXPECT_EQ(r->occasionsOfferLastShownAt()->time_since_epoch(), std::chrono::seconds(1'717'171'717) + 123456us);
  EXPECT_THAT(r->knownTripIds(), ElementsAre("t1", "t2"));
  EXPECT_EQ(r->occasionsHomeOverride(), home);
  EXPECT_EQ(r->onThisDayFrequency(), OnThisDayFrequency::daily);
  EXPECT_EQ(r->onThisDaySlideshowSize(), OnThisDaySlideshowSize::ten);
  EXPECT_EQ(r->onThisDayLastShownAt(), s.onThisDayLastShownAt());
  EXPECT_EQ(r->syncAggressiveness(), 4);
  EXPECT_TRUE(r->syncOnMobileData());
  EXPECT_TRUE(r->usesAppWithoutAccount());
  EXPECT_FALSE(r->syncPinnedAlbums());
  // A whole real stays a real in the store.
  EXPECT_EQ(r->sidebarWidthForDevice(272), 400.0);
  // stored<double> fails the test if 400 came back from the file as a whole number. The difference
  // matters because a sidebar width of the integer kind makes the load throw.
  EXPECT_EQ(stored<double>(*store, "layout.desktop.sidebar_width"), 400.0);
  // The exact text is pinned, short place keys and number forms included, so that homes already
  // stored stay readable.
  EXPECT_EQ(stored<std::string>(*store, "settings.occasions_home_override"),
            R"({"lat":48.5,"lon":9.25,"days":12,"place":{"t":"Tübingen","r":"BW","c":"DE","n":"Germany"}})");
}

// The stored text carries no zone, so the test fixes the zone to UTC to get the same text on any
// machine. There, 1'717'171'717 seconds is 16:08:37 on 31 May 2024.
TEST_F(Settings, DatesAreWrittenAsLocalTimeWithMicrosecondsOnlyWhenPresent) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto& s = loaded();
  time->setWallTime(Clock::WallTime(std::chrono::seconds(1'717'171'717) + 5ms));
  run(s.markOnThisDayShown());
  EXPECT_EQ(stored<std::string>(*store, "settings.on_this_day.last_shown_at"), "2024-05-31T16:08:37.005");
  // With 7 microseconds left beyond the 5 milliseconds the fraction takes six digits, ".005007";
  // without them it stops at three, ".005".
  time->setWallTime(Clock::WallTime(std::chrono::seconds(1'717'171'717) + 5ms + 7us));
  run(s.markTripsOfferShown());
  EXPECT_EQ(stored<std::string>(*store, "settings.occasions.offer_last_shown_at"), "2024-05-31T16:08:37.005007");
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(Settings, OnThisDayAndTheTripsOfferFollowTheFrequency) {
  auto& s = loaded();
  // Something that was never shown is due at once.
  EXPECT_TRUE(s.onThisDayDueNow());
  EXPECT_TRUE(s.tripsOfferDueNow());
  run(s.markOnThisDayShown());
  EXPECT_FALSE(s.onThisDayDueNow());
  // The two shown times are kept apart: marking On This Day leaves the trips offer due.
  EXPECT_TRUE(s.tripsOfferDueNow());
  run(s.markTripsOfferShown());
  EXPECT_FALSE(s.tripsOfferDueNow());
  // The default frequency is weekly, so exactly seven days after both were marked they are due
  // again. The limit itself counts as due.
  time->advance(std::chrono::hours(24 * 7));
  EXPECT_TRUE(s.onThisDayDueNow());
  EXPECT_TRUE(s.tripsOfferDueNow());
  // Never silences both, even though the last showing is a full week old.
  run(s.setOnThisDayFrequency(OnThisDayFrequency::never));
  EXPECT_FALSE(s.onThisDayDueNow());
  EXPECT_FALSE(s.tripsOfferDueNow());
}

TEST_F(Settings, HiddenAlbumsKeepTheirOrderAndTheLastOneRemovesTheKey) {
  auto& s = loaded();
  run(s.setAlbumHidden("b", true));
  run(s.setAlbumHidden("a", true));
  run(s.setAlbumHidden("c", true));
  run(s.setAlbumHidden("a", false));
  EXPECT_EQ(stored<std::vector<std::string>>(*store, "settings.hidden_album_ids"),
            (std::vector<std::string>{"b", "c"}));
  // auto takes a copy of the list, and the check after the next change shows that the copy does
  // not follow the provider.
  auto copy = s.hiddenAlbumIds();
  run(s.setAlbumHidden("b", false));
  EXPECT_THAT(copy, ElementsAre("b", "c"));
  run(s.setAlbumHidden("c", false));
  EXPECT_FALSE(store->contains("settings.hidden_album_ids"));
  // Four changes before the copy and two after it make six notifications.
  EXPECT_EQ(notifications, 6);

  run(s.setAlbumHidden("d", true));
  store->clearWriteLog();
  run(s.unhideAllAlbums());
  // Unhiding everything removes the key rather than storing an empty list, and takes a single
  // write to do it.
  EXPECT_THAT(store->writeLog(), ElementsAre("remove settings.hidden_album_ids"));
  EXPECT_EQ(s.hiddenAlbumCount(), 0u);
}

TEST_F(Settings, EmptyTextsAndFalseFlagsRemoveTheirKeys) {
  auto& s = loaded();
  run(s.setCameraAlbumId("cam"));
  run(s.setCameraAlbumId(""));
  EXPECT_FALSE(store->contains("settings.camera_album_id"));
  // An empty id stays in memory as an empty text while its key is removed, so memory and store
  // differ until the next start. The reload at the end reads it as no album at all.
  EXPECT_EQ(s.cameraAlbumId(), "");
  run(s.setUsesAppWithoutAccount(true));
  run(s.setUsesAppWithoutAccount(false));
  EXPECT_FALSE(store->contains("settings.uses_app_without_account"));
  run(s.setLanguageCode("fr"));
  // "pt" is not an accepted code, so it counts as choosing no language and takes "fr" out of the
  // store.
  run(s.setLanguageCode("pt"));
  EXPECT_FALSE(store->contains("settings.language"));
  EXPECT_EQ(s.languageCode(), std::nullopt);
  auto r = reloaded();
  EXPECT_EQ(r->cameraAlbumId(), std::nullopt);
  EXPECT_FALSE(r->usesAppWithoutAccount());
}

TEST_F(Settings, TheAlbumsFolderIsTrimmedAndAnnouncedToFolderAccess) {
  auto& s = loaded();
  run(s.setDefaultAlbumsFolderPath(" /a "));
  run(s.setDefaultAlbumsFolderPath("/b"));
  run(s.resetDefaultAlbumsFolderPath());
  // Moving from /a to /b forgets nothing; both paths stay remembered until the reset, which gives
  // them up in the order they were chosen. The path is trimmed before it is announced.
  EXPECT_THAT(folderCalls, ElementsAre("remember /a", "remember /b", "forget /a", "forget /b"));
  EXPECT_EQ(s.defaultAlbumsFolderPath(), std::nullopt);
  EXPECT_EQ(s.effectiveAlbumsFolderPath(), "/home/u/Pictures/Lumarex");
  EXPECT_FALSE(store->contains("settings.default_albums_folder_path"));
  EXPECT_EQ(notifications, 3);
}

TEST_F(Settings, CompletingSetupStoresTheFolderAndTheFlagOnce) {
  auto& s = loaded();
  run(s.completeLibrarySetup("/x"));
  EXPECT_TRUE(s.librarySetupCompleted());
  EXPECT_FALSE(s.needsLibrarySetup());
  // The folder and the completed flag are two changes, each with its own write and notification.
  // Repeating the call with the same folder adds neither.
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(store->writes(), 2);
  run(s.completeLibrarySetup("/x"));
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(store->writes(), 2);
}

// A settings screen that closes while its change is being written does not
// cut the change short: every write of it lands and listeners hear it.
TEST_F(Settings, AScreenThatStopsWaitingLeavesTheChangeToLand) {
  const auto d = DeviceClass::desktop;
  // The two counts are totals for the change alone, taken after before() has run and the counters
  // are reset. check() gets a provider reloaded from the file, so it sees what was really stored
  // and not what memory held.
  struct Case {
    const char* name;
    std::function<void(SettingsProvider&)> before;
    std::function<Task<void>(SettingsProvider&)> change;
    int writes;
    int notifications;
    std::function<void(SettingsProvider&)> check;
    // A key the last write puts in the store's file, for a change whose last
    // write notifies nobody.
    std::string lastKey = {};
  };
  const std::vector<Case> cases = {
      {"library set-up", [](auto&) {}, [](auto& s) { return s.completeLibrarySetup("/x"); }, 2, 2,
       [this](auto& r) {
         // folderCalls is not cleared between rows, so this exact match relies on no earlier row
         // having touched a folder.
         EXPECT_THAT(folderCalls, ElementsAre("remember /x"));
         EXPECT_TRUE(r.librarySetupCompleted());
         EXPECT_EQ(r.defaultAlbumsFolderPath(), "/x");
       }},
      {"trips offered", [](auto&) {},
       [](auto& s) {
         return s.markTripsOffered({"t1", "t2"});
       },
       2, 1,
       [](auto& r) {
         // Marking trips as offered stores both the ids and the time of the offer, but only one of
         // the two writes comes with a notification.
         EXPECT_THAT(r.knownTripIds(), ElementsAre("t1", "t2"));
         EXPECT_NE(r.occasionsOfferLastShownAt(), std::nullopt);
         EXPECT_FALSE(r.tripsOfferDueNow());
       },
       "settings.trips_offer_known_ids"},
      {"re-keyed album",
       [d](auto& s) {
         // Running these to their end is fine here, since the screen's scope does not exist yet.
         // They give the old id a place in the hidden list and a sort of its own, so the re-keying
         // has four writes to make: the hidden list, the new pair together, and one removal for
         // each of the two old sort keys.
         runUntilComplete(s.setAlbumHidden("old", true));
         runUntilComplete(s.setAlbumSortFieldForAlbum("old", AlbumMediaSortField::name, d));
       },
       [](auto& s) { return s.replaceAlbumId("old", "new"); }, 4, 1,
       [d](auto& r) {
         EXPECT_THAT(r.hiddenAlbumIds(), ElementsAre("new"));
         EXPECT_EQ(r.albumSortScopeForAlbum("old", d), AlbumMediaSortScope::allAlbums);
         EXPECT_EQ(r.albumSortScopeForAlbum("new", d), AlbumMediaSortScope::currentAlbum);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& s = loaded();
    c.before(s);
    store->clearWriteLog();
    notifications = 0;
    {
      // The inner block exists so that the scope is destroyed at its closing brace, while the
      // change it started is still under way.
      TaskScope screen;
      screen.start(c.change(s));
      // The first write waits for its turn as the screen goes.
      EXPECT_EQ(store->writes(), 1);
      // The first write has been made but not completed, and listeners hear of a change only
      // later, so the count is still zero when the screen goes.
      EXPECT_EQ(notifications, 0);
    }
    // Nobody holds the task any more, so the only way to know that it ended is to wait until both
    // counters reach their totals.
    ASSERT_TRUE(waitFor([&] { return store->writes() == c.writes && notifications == c.notifications; }));
    if (!c.lastKey.empty()) ASSERT_TRUE(waitFor([&] { return storedFileText().find(c.lastKey) != std::string::npos; }));
    // This has to follow the waits: reloaded() puts a new store object over the same file in place
    // of the counted one, and writes still on their way would be missed.
    c.check(*reloaded());
    useFreshStore();
  }
}

TEST_F(Settings, TripsAreRememberedSilentlyAndForgottenTogether) {
  auto& s = loaded();
  // A repeated id within one call is kept once, as the reload test's plain list would suggest;
  // here it shows as a single silent write.
  run(s.rememberTrips({"t1", "t2", "t1"}));
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(store->writes(), 1);
  // t2 is already known, so there is nothing new to store.
  run(s.rememberTrips({"t2"}));
  EXPECT_EQ(store->writes(), 1);
  run(s.markTripsOfferShown());
  run(s.setOccasionsHomeOverride(HomeLocation{1, 2, 3, std::nullopt}));
  store->clearWriteLog();
  notifications = 0;
  run(s.forgetTrips());
  // Three separate keys go, in this order, yet listeners are told only once, when a single call
  // has cleared ids, offer time and home.
  EXPECT_THAT(store->writeLog(),
              ElementsAre("remove settings.trips_offer_known_ids", "remove settings.occasions.offer_last_shown_at",
                          "remove settings.occasions_home_override"));
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(s.knownTripIds().empty());
  EXPECT_EQ(s.occasionsHomeOverride(), std::nullopt);
  EXPECT_EQ(s.occasionsOfferLastShownAt(), std::nullopt);
  // Forgetting again with nothing left still notifies, unlike the setters that stay silent when
  // nothing changes.
  run(s.forgetTrips());
  EXPECT_EQ(notifications, 2);
}

TEST_F(Settings, TheHomeOverrideNotifiesBeforeItIsWritten) {
  auto& s = loaded();
  // Starts as true so that the test also fails if no notification arrives. Other setters write
  // first and notify after; this one does it the other way round.
  bool storedAtNotification = true;
  s.signal_changed().connect([&] { storedAtNotification = store->contains("settings.occasions_home_override"); });
  run(s.setOccasionsHomeOverride(HomeLocation{1.5, 2, 0, std::nullopt}));
  EXPECT_FALSE(storedAtNotification);
  // Whole coordinates are written as reals, 2 as 2.0, and a home without a place has no "place"
  // key.
  EXPECT_EQ(stored<std::string>(*store, "settings.occasions_home_override"), R"({"lat":1.5,"lon":2.0,"days":0})");
  run(s.setOccasionsHomeOverride(HomeLocation{1.5, 2, 0, std::nullopt}));
  EXPECT_EQ(notifications, 1);
}

TEST_F(Settings, AHomeOverrideThatIsNoJsonObjectReadsAsNone) {
  // The rows cover an empty text, broken JSON, valid JSON that is no object, a latitude of the
  // wrong type and a missing latitude. Each reads as no home and none of them makes the load
  // throw.
  for (const char* text : {"", "not json", "[1,2]", "42", R"({"lat":"1","lon":2})", R"({"lon":2})"}) {
    SCOPED_TRACE(text);
    store->seed("settings.occasions_home_override", std::string(text));
    EXPECT_EQ(loaded().occasionsHomeOverride(), std::nullopt);
  }
  // The object is read leniently once both coordinates are numbers: whole ones are accepted, 3.9
  // days is cut to 3, and a place that is not an object is dropped while the rest is kept.
  store->seed("settings.occasions_home_override", std::string(R"({"lat":1,"lon":2,"days":3.9,"place":"x"})"));
  EXPECT_EQ(loaded().occasionsHomeOverride(), (HomeLocation{1, 2, 3, std::nullopt}));
}

TEST_F(Settings, AValueOfTheWrongKindFailsTheLoad) {
  // Kinds are matched strictly, with no conversion between whole and real numbers: level 2.0 and
  // width 300 both fail, although their values would be in range.
  const std::vector<std::pair<std::string, PreferenceValue>> cases = {
      {"settings.theme", std::int64_t{1}},
      {"settings.library_setup_completed", std::string("true")},
      {"settings.hidden_album_ids", std::string("a")},
      {"settings.thumbnail_cache_quality_level", 2.0},
      {"settings.sync_aggressiveness", std::string("3")},
      {"settings.on_this_day.slideshow_size", std::string("20")},
      {"settings.sync_pinned_albums", std::int64_t{1}},
      {"layout.desktop.sidebar_width", std::int64_t{300}},
      {"albums.desktop.view_mode", std::int64_t{0}},
      {"albums.mobile.album_thumbnail_overlay_date", std::string("false")},
      {"albums.tablet.columns", 4.0},
      {"albums.desktop.sort_override.a.field", true},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    // A bad value left over from the row before would throw by itself and hide a key that is
    // wrongly accepted.
    useFreshStore();
    store->seed(key, value);
    auto p = makeProvider();
    EXPECT_THROW(run(p->load()), PreferenceKindError);
  }
}

TEST_F(Settings, ValuesReadBeforeAFailedLoadStay) {
  store->seed("settings.theme", std::string("cream"));
  store->seed("settings.sync_aggressiveness", std::int64_t{5});
  // The wrong kind sits in a key that load() reads after the other two. Theme and sync level
  // therefore already hold their stored values when it throws, while this flag keeps its default
  // of true and listeners hear nothing. Changing the order of reads in load() can change this
  // result.
  store->seed("settings.sync_pinned_albums", std::string("yes"));
  auto p = makeProvider();
  EXPECT_THROW(run(p->load()), PreferenceKindError);
  EXPECT_EQ(p->themeVariant(), AppThemeVariant::cream);
  EXPECT_EQ(p->syncAggressiveness(), 5);
  EXPECT_TRUE(p->syncPinnedAlbums());
  EXPECT_EQ(notifications, 0);
}

TEST_F(Settings, TheObsoleteCrashReportingKeyIsRemovedAtLoad) {
  store->seed("settings.crash_reporting_enabled", true);
  loaded();
  // load() starts the removal without waiting for it, so the loop needs a few turns before the
  // store can be checked.
  run(settle());
  EXPECT_FALSE(store->contains("settings.crash_reporting_enabled"));
}

TEST_F(Settings, AFailedWriteIsIgnoredAndAThrownErrorReachesTheCaller) {
  auto& s = loaded();
  // A store that answers false does not stop the setter: memory keeps the new theme and listeners
  // are told as usual.
  store->setWrites(MemoryPreferencesStore::Writes::answerFalse);
  run(s.setThemeVariant(AppThemeVariant::light));
  EXPECT_EQ(s.themeVariant(), AppThemeVariant::light);
  EXPECT_EQ(notifications, 1);

  store->setWrites(MemoryPreferencesStore::Writes::throwError);
  // A thrown error leaves the setter between its write and its notification. Memory already has
  // the new value, the caller gets the exception, and the count stays at 1.
  EXPECT_THROW(run(s.setThemeVariant(AppThemeVariant::dark)), std::runtime_error);
  EXPECT_EQ(s.themeVariant(), AppThemeVariant::dark);
  EXPECT_EQ(notifications, 1);
  EXPECT_THROW(run(s.setAlbumGridStyle(DeviceClass::mobile, GridLayoutStyle::masonry)), std::runtime_error);
  EXPECT_EQ(s.albumPreferencesForDevice(DeviceClass::mobile).gridStyle, GridLayoutStyle::masonry);
  EXPECT_EQ(notifications, 1);
}

// ---------------------------------------------------------------- gallery preferences

std::vector<std::string> galleryKeys(const std::string& deviceClass, bool withColumns) {
  // The order of the suffixes is part of the expectation, because the result is compared with a
  // log line that lists keys in the order they were written. A new gallery field needs its suffix
  // here at the matching place.
  std::vector<std::string> keys;
  for (const char* suffix : {".view_mode",
                             ".grid_style",
                             ".auto_column_size",
                             ".album_list_auto_column_size",
                             ".album_sort_field",
                             ".album_sort_direction",
                             ".album_thumbnail_overlay_mode",
                             ".album_thumbnail_overlay_filename",
                             ".album_thumbnail_overlay_type",
                             ".album_thumbnail_overlay_size",
                             ".album_thumbnail_overlay_date",
                             ".media_viewer_cutout_mode",
                             ".media_viewer_rotation_mode",
                             ".media_viewer_overlay_timeout",
                             ".media_viewer_overlay_start",
                             ".media_viewer_slideshow_interval",
                             ".media_viewer_slideshow_transition",
                             ".media_viewer_screen_awake_mode",
                             ".photo_book_page_tone",
                             ".photo_book_layout_mode",
                             ".photo_book_page_padding"})
    keys.push_back("albums." + deviceClass + suffix);
  // The two column counts are written only while they are fixed, and then at the end. A test with
  // just one of them fixed appends that key itself.
  if (withColumns) {
    keys.push_back("albums." + deviceClass + ".columns");
    keys.push_back("albums." + deviceClass + ".album_list_columns");
  }
  return keys;
}

// Builds the line the store logs for a write of several keys at once: the keys a and b give
// "setMany a b".
std::string setManyLine(const std::vector<std::string>& keys) {
  std::string line = "setMany";
  for (const auto& k : keys) line += " " + k;
  return line;
}

TEST_F(Settings, AGallerySetterWritesTheWholeClassInOneWriteEvenWithoutAChange) {
  auto& s = loaded();
  // Grid is what the class already shows, yet the setter still writes all 21 keys and notifies.
  // Most other setters skip a value they already have.
  run(s.setAlbumViewMode(DeviceClass::tablet, CollectionViewMode::grid));
  EXPECT_THAT(store->writeLog(), ElementsAre(setManyLine(galleryKeys("tablet", false))));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(stored<bool>(*store, "albums.tablet.album_thumbnail_overlay_type"), true);
  EXPECT_EQ(stored<std::string>(*store, "albums.tablet.photo_book_layout_mode"), "auto");
  // The padding level is stored as the text "3", not as a number.
  EXPECT_EQ(stored<std::string>(*store, "albums.tablet.photo_book_page_padding"), "3");
  EXPECT_EQ(stored<std::string>(*store, "albums.tablet.media_viewer_overlay_timeout"), "10s");
  EXPECT_FALSE(store->contains("albums.desktop.view_mode"));
}

TEST_F(Settings, FixedColumnCountsAreWrittenAndClearedByTheAutomaticSize) {
  auto& s = loaded();
  run(s.setAlbumColumns(DeviceClass::mobile, 4));
  run(s.setAlbumListColumns(DeviceClass::mobile, 2));
  // Only the last log line is compared: the first setter's write came before the list count was
  // set and so lacks that key.
  EXPECT_THAT(store->writeLog().back(), setManyLine(galleryKeys("mobile", true)));
  EXPECT_EQ(stored<std::int64_t>(*store, "albums.mobile.columns"), 4);
  store->clearWriteLog();
  // Choosing an automatic size drops the fixed count of the photo grid only. The list count stays
  // in the write, and the dropped one needs a removal of its own, since leaving a key out of
  // setMany would keep the old 4 in the store.
  run(s.setAlbumAutoColumnSize(DeviceClass::mobile, AutomaticColumnSize::big));
  auto keys = galleryKeys("mobile", false);
  keys.push_back("albums.mobile.album_list_columns");
  EXPECT_THAT(store->writeLog(), ElementsAre(setManyLine(keys), "remove albums.mobile.columns"));
  EXPECT_EQ(s.albumPreferencesForDevice(DeviceClass::mobile).columns, std::nullopt);
  run(s.setAlbumListAutoColumnSize(DeviceClass::mobile, AutomaticColumnSize::small));
  auto r = reloaded();
  auto g = r->albumPreferencesForDevice(DeviceClass::mobile);
  EXPECT_EQ(g.columns, std::nullopt);
  EXPECT_EQ(g.albumListColumns, std::nullopt);
  EXPECT_EQ(g.autoColumnSize, AutomaticColumnSize::big);
  EXPECT_EQ(g.albumListAutoColumnSize, AutomaticColumnSize::small);
}

TEST_F(Settings, EveryGalleryFieldSurvivesAReload) {
  // Seeded because none of the setters below changes it. Each of them rewrites the whole class, so
  // "600s" must be read at load and written back unchanged every time.
  store->seed("albums.desktop.media_viewer_screen_awake_mode", std::string("600s"));
  auto& s = loaded();
  const auto c = DeviceClass::desktop;
  run(s.setAlbumViewMode(c, CollectionViewMode::list));
  run(s.setAlbumGridStyle(c, GridLayoutStyle::masonryMixed));
  run(s.setAlbumAutoColumnSize(c, AutomaticColumnSize::mediumLarge));
  // The fixed count has to come after the automatic size, which would clear it again; the list
  // pair below follows the same order.
  run(s.setAlbumColumns(c, 7));
  run(s.setAlbumListAutoColumnSize(c, AutomaticColumnSize::medium));
  run(s.setAlbumListColumns(c, 3));
  run(s.setAlbumSortField(c, AlbumMediaSortField::dateTakenThenModified));
  run(s.setAlbumSortDirection(c, SortDirection::ascending));
  run(s.setAlbumThumbnailOverlayMode(c, AlbumThumbnailOverlayMode::custom));
  run(s.setAlbumThumbnailOverlayShowFileName(c, false));
  run(s.setAlbumThumbnailOverlayShowType(c, false));
  run(s.setAlbumThumbnailOverlayShowSize(c, false));
  run(s.setAlbumThumbnailOverlayShowDate(c, false));
  run(s.setMediaViewerCutoutMode(c, MediaViewerCutoutMode::edgeToEdge));
  run(s.setMediaViewerRotationMode(c, MediaViewerRotationMode::sensor));
  run(s.setMediaViewerOverlayTimeout(c, MediaViewerOverlayTimeout::minute1));
  run(s.setMediaViewerOverlayStart(c, MediaViewerOverlayStart::hidden));
  run(s.setMediaViewerSlideshowInterval(c, MediaViewerSlideshowInterval::seconds45));
  run(s.setMediaViewerSlideshowTransition(c, MediaViewerSlideshowTransition::zoomOut));
  run(s.setPhotoBookPageTone(c, PhotoBookPageTone::dark));
  run(s.setPhotoBookLayoutMode(c, PhotoBookLayoutMode::singlePage));
  run(s.setPhotoBookPagePadding(c, PhotoBookPagePadding::level5));
  // One notification for each of the 22 setter calls above.
  EXPECT_EQ(notifications, 22);
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.media_viewer_screen_awake_mode"), "600s");
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.photo_book_layout_mode"), "single");
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.media_viewer_overlay_timeout"), "60s");

  auto expected = s.albumPreferencesForDevice(c);
  EXPECT_EQ(expected.mediaViewerScreenAwakeMode, MediaViewerScreenAwakeMode::minutes10);
  auto r = reloaded();
  EXPECT_EQ(r->albumPreferencesForDevice(c), expected);
  EXPECT_EQ(r->albumPreferencesForWidth(1280), expected);
  // A width of 1280 is where the desktop class begins. Just below it another class answers, and
  // that one was never changed.
  EXPECT_EQ(r->albumPreferencesForWidth(1279.9), kBuiltInGalleryPreferences);
}

TEST_F(Settings, MissingOverlayFlagsReadTrueWithTheModeAtNone) {
  // One stored key is enough to make the class differ from the built-in set, while the absent
  // fields still need their defaults one by one.
  store->seed("albums.mobile.view_mode", std::string("list"));
  auto g = loaded().albumPreferencesForDevice(DeviceClass::mobile);
  EXPECT_EQ(g.viewMode, CollectionViewMode::list);
  EXPECT_EQ(g.albumThumbnailOverlayMode, AlbumThumbnailOverlayMode::none);
  EXPECT_TRUE(g.albumThumbnailOverlayShowFileName && g.albumThumbnailOverlayShowType &&
              g.albumThumbnailOverlayShowSize && g.albumThumbnailOverlayShowDate);
}

// ---------------------------------------------------------------- an album's own sort

TEST_F(Settings, AnAlbumKeepsItsOwnSortWhenTheClassChanges) {
  auto& s = loaded();
  const auto c = DeviceClass::desktop;
  EXPECT_EQ(s.albumSortScopeForAlbum("al", c), AlbumMediaSortScope::allAlbums);
  // Giving the album its own sort copies the one the class has now, modified date descending, and
  // stores field and direction in a single write.
  run(s.setAlbumSortScope("al", c, AlbumMediaSortScope::currentAlbum));
  EXPECT_THAT(store->writeLog(), ElementsAre("setMany albums.desktop.sort_override.al.field "
                                             "albums.desktop.sort_override.al.direction"));
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.sort_override.al.field"), "modified_date");
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.sort_override.al.direction"), "descending");
  EXPECT_EQ(s.albumSortScopeForAlbum("al", c), AlbumMediaSortScope::currentAlbum);

  // The class moves to sorting by name. The album keeps the copy it took before, and an album
  // without its own sort follows the class.
  run(s.setAlbumSortField(c, AlbumMediaSortField::name));
  EXPECT_EQ(s.albumSortPreferencesForAlbum("al", c).albumSortField, AlbumMediaSortField::modifiedDate);
  EXPECT_EQ(s.albumSortPreferencesForAlbum("other", c).albumSortField, AlbumMediaSortField::name);
  // An album's own sort belongs to one device class, so the same album on mobile still follows its
  // class.
  EXPECT_EQ(s.albumSortScopeForAlbum("al", DeviceClass::mobile), AlbumMediaSortScope::allAlbums);

  store->clearWriteLog();
  notifications = 0;
  run(s.setAlbumSortScope("al", c, AlbumMediaSortScope::allAlbums));
  EXPECT_THAT(store->writeLog(), ElementsAre("remove albums.desktop.sort_override.al.field",
                                             "remove albums.desktop.sort_override.al.direction"));
  EXPECT_EQ(s.albumSortPreferencesForAlbum("al", c).albumSortField, AlbumMediaSortField::name);
  EXPECT_EQ(notifications, 1);
  // Going back to the class's sort a second time has nothing to remove but still notifies.
  run(s.setAlbumSortScope("al", c, AlbumMediaSortScope::allAlbums));
  EXPECT_EQ(notifications, 2);
}

TEST_F(Settings, SortOverrideKeysWithReservedCharactersRoundTrip) {
  struct Case {
    std::string id;
    std::string encoded;
  };
  // Letters, digits and the marks in the fourth row stay as they are; every other byte becomes a
  // percent sign and two capital hex digits. The ö in Köln is two bytes in UTF-8 and so gives
  // %C3%B6. "x.field" checks that only the last suffix is cut from a key, and the empty id leaves
  // two dots in a row.
  const std::vector<Case> cases = {
      {"a b/c", "a%20b%2Fc"},
      {"123e4567-e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000"},
      {"svc_AbC-09", "svc_AbC-09"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"a+b", "a%2Bb"},
      {"100%", "100%25"},
      {"Fotos Köln", "Fotos%20K%C3%B6ln"},
      {"x.field", "x.field"},
      {"?#&=:;,$@[]", "%3F%23%26%3D%3A%3B%2C%24%40%5B%5D"},
      {"", ""},
  };
  auto& s = loaded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(encodeAlbumIdForKey(c.id), c.encoded);
    run(s.setAlbumSortFieldForAlbum(c.id, AlbumMediaSortField::size, DeviceClass::desktop));
    run(s.setAlbumSortDirectionForAlbum(c.id, SortDirection::ascending, DeviceClass::desktop));
    EXPECT_EQ(stored<std::string>(*store, "albums.desktop.sort_override." + c.encoded + ".field"), "size");
  }
  // The keys themselves are the only record of the ids, so the reload shows that each encoded form
  // decodes back to the id it came from.
  auto r = reloaded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(r->albumSortScopeForAlbum(c.id, DeviceClass::desktop), AlbumMediaSortScope::currentAlbum);
    auto g = r->albumSortPreferencesForAlbum(c.id, DeviceClass::desktop);
    EXPECT_EQ(g.albumSortField, AlbumMediaSortField::size);
    EXPECT_EQ(g.albumSortDirection, SortDirection::ascending);
  }
}

TEST_F(Settings, StoredOverrideKeysAreDecodedOrFailTheLoad) {
  // A plus sign stands for itself here and is not read as a blank.
  store->seed("albums.tablet.sort_override.a+b.field", std::string("name"));
  // Hex digits in lower case are accepted when reading, so this key belongs to "a/b". Its field
  // value is unknown, but the album still counts as having its own sort, with modified date and
  // descending filled in.
  store->seed("albums.tablet.sort_override.a%2fb.field", std::string("bogus"));
  // A direction without a field does not make a sort of its own.
  store->seed("albums.tablet.sort_override.only-direction.direction", std::string("ascending"));
  // With only one dot before "field" there is no id in this key, not even an empty one, so the
  // empty id must not gain a sort from it.
  store->seed("albums.tablet.sort_override.field", std::string("name"));
  auto& s = loaded();
  EXPECT_EQ(s.albumSortPreferencesForAlbum("a+b", DeviceClass::tablet).albumSortField, AlbumMediaSortField::name);
  auto lowerHex = s.albumSortPreferencesForAlbum("a/b", DeviceClass::tablet);
  EXPECT_EQ(s.albumSortScopeForAlbum("a/b", DeviceClass::tablet), AlbumMediaSortScope::currentAlbum);
  EXPECT_EQ(lowerHex.albumSortField, AlbumMediaSortField::modifiedDate);
  EXPECT_EQ(lowerHex.albumSortDirection, SortDirection::descending);
  EXPECT_EQ(s.albumSortScopeForAlbum("only-direction", DeviceClass::tablet), AlbumMediaSortScope::allAlbums);
  EXPECT_EQ(s.albumSortScopeForAlbum("", DeviceClass::tablet), AlbumMediaSortScope::allAlbums);

  // In turn: digits that are not hex, an escape cut short, a lone percent sign, a byte that starts
  // a UTF-8 character without ending it, and raw characters outside ASCII. Any one of them makes
  // the whole load throw.
  for (const char* bad : {"%ZZ", "%4", "50%", "%C3", "caf\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    useFreshStore();
    store->seed(std::string("albums.mobile.sort_override.") + bad + ".field", std::string("name"));
    auto p = makeProvider();
    EXPECT_THROW(run(p->load()), InvalidKeyEncoding);
  }
}

// ---------------------------------------------------------------- album ids

TEST_F(Settings, ReplacingAnAlbumIdMovesEverythingKeptUnderIt) {
  auto& s = loaded();
  // Both ids contain characters that are encoded in keys, a blank in the old one and a slash in
  // the new one, so moving the sort must encode each id afresh.
  run(s.setAlbumHidden("old id", true));
  run(s.setAlbumHidden("z", true));
  run(s.setAlbumSortFieldForAlbum("old id", AlbumMediaSortField::name, DeviceClass::desktop));
  run(s.setCameraAlbumId("old id"));
  run(s.setCameraHistoryAlbumId("old id"));
  store->clearWriteLog();
  notifications = 0;

  run(s.replaceAlbumId("old id", "new/id"));
  EXPECT_EQ(notifications, 1);
  // The old id is taken out and the new one added at the end, so "old id", "z" becomes "z",
  // "new/id" and the place in the order is not kept.
  EXPECT_THAT(s.hiddenAlbumIds(), ElementsAre("z", "new/id"));
  EXPECT_EQ(stored<std::vector<std::string>>(*store, "settings.hidden_album_ids"),
            (std::vector<std::string>{"z", "new/id"}));
  EXPECT_FALSE(store->contains("albums.desktop.sort_override.old%20id.field"));
  EXPECT_FALSE(store->contains("albums.desktop.sort_override.old%20id.direction"));
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.sort_override.new%2Fid.field"), "name");
  EXPECT_EQ(stored<std::string>(*store, "albums.desktop.sort_override.new%2Fid.direction"), "descending");
  EXPECT_EQ(stored<std::string>(*store, "settings.camera_album_id"), "new/id");
  // The camera history album is the exception and keeps the old id, although the camera album
  // moves.
  EXPECT_EQ(s.cameraHistoryAlbumId(), "old id");
  // The new pair is written before the old one is removed. If the app stopped between the two, the
  // album's sort would still be stored under at least one id.
  EXPECT_THAT(store->writeLog(),
              ElementsAre("set settings.hidden_album_ids",
                          "setMany albums.desktop.sort_override.new%2Fid.field "
                          "albums.desktop.sort_override.new%2Fid.direction",
                          "remove albums.desktop.sort_override.old%20id.field",
                          "remove albums.desktop.sort_override.old%20id.direction", "set settings.camera_album_id"));

  auto r = reloaded();
  EXPECT_EQ(r->albumSortPreferencesForAlbum("new/id", DeviceClass::desktop).albumSortField, AlbumMediaSortField::name);
  EXPECT_EQ(r->albumSortScopeForAlbum("old id", DeviceClass::desktop), AlbumMediaSortScope::allAlbums);
}

TEST_F(Settings, ReplacingAnIdThatIsOnlyHiddenNotifiesOnce) {
  auto& s = loaded();
  run(s.setAlbumHidden("a", true));
  run(s.setAlbumHidden("b", true));
  notifications = 0;
  // The new id is already hidden, so the two entries must merge into one rather than list "b"
  // twice.
  run(s.replaceAlbumId("a", "b"));
  EXPECT_THAT(s.hiddenAlbumIds(), ElementsAre("b"));
  EXPECT_EQ(notifications, 1);
}

}  // namespace
}  // namespace lumarex::testing
