// The start-up sequence over a recording user interface, without a display.
#include "startup/start_app.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/camera_acquisition_coordinator.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "repositories/tag_repository.hpp"
#include "services/external_media/external_media_open.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/sync_services.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class RecordingUi : public StartupUi {
 public:
  std::vector<std::string> calls;
  std::optional<ThemeData> theme;
  std::optional<AppLocale> locale;
  AppServices* services = nullptr;
  std::function<void()> failInWindowChrome;

  Task<void> initWindowChrome() override {
    calls.push_back("initWindowChrome");
    if (failInWindowChrome) failInWindowChrome();
    co_return;
  }
  void installErrorView() override { calls.push_back("installErrorView"); }
  Task<Brightness> platformBrightness() override {
    calls.push_back("platformBrightness");
    co_return Brightness::light;
  }
  void showAlreadyRunning(const ThemeData& t, const std::optional<AppLocale>& l) override {
    calls.push_back("showAlreadyRunning");
    theme = t;
    locale = l;
  }
  void showStartupFailure() override { calls.push_back("showStartupFailure"); }
  void showApp(AppServices& s) override {
    calls.push_back("showApp");
    services = &s;
  }
};

// A fresh, private data folder per case, whose application support
// directory starts with the given files, and a composition root over it.
// Every case runs in this process: the root owns the lock, the install
// marker, the preferences and the box opener, and lets them go at its end.
class StartAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-startup-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    support_ = folder_ / "data" / "app.lumarex.linux";
    files::ensurePrivateDirectory(support_);
    // The platform's default albums folder is looked up under the home.
    if (const char* home = std::getenv("HOME")) home_ = home;
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
  }
  void TearDown() override {
    root_.reset();
    if (home_) ::setenv("HOME", home_->c_str(), 1);
    fs::remove_all(folder_);
  }

  CompositionRoot& root(const std::map<std::string, std::string>& files = {}) {
    for (const auto& [name, bytes] : files) files::writeAtomically(support_ / name, bytes);
    root_ = std::make_unique<CompositionRoot>(chrome_, support_);
    return *root_;
  }

  fs::path folder_;
  fs::path support_;
  std::optional<std::string> home_;
  WindowChrome chrome_;
  std::unique_ptr<CompositionRoot> root_;
};

std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) contents[fs::relative(entry.path(), folder).string()] = files::readAll(entry.path());
  }
  return contents;
}

// Whether libmpv is in this process (asked without loading it).
bool libmpvLoaded() {
  void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}

std::size_t linesWith(const testing::LogCapture& log, const std::string& fragment) {
  return std::count_if(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

// Holds the instance lock as another process would; the lock belongs to the
// open file, so the process's own attempt through another open is refused.
int holdLock(const fs::path& support) {
  const int fd = ::open((support / "instance.lock").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST_F(StartAppTest, OwnerBuildsTheObjectsAndStartsTheRootInOrder) {
  CompositionRoot& root =
      this->root({{"preferences.json", R"({"settings.theme": "dark", "settings.language": "it"})"}});
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  RecordingUi ui;
  // Only a file that is there reaches the viewer, by its canonical path.
  const fs::path photo =
      fs::canonical(fs::temp_directory_path()) / ("lumarex-start-" + std::to_string(::getpid())) / "Photo.JPG";
  fs::create_directories(photo.parent_path());
  files::writeAtomically(photo, "x");
  runUntilComplete(
      startAppOrSayWhyNot({"--verbose", "", (photo.parent_path() / "." / "Photo.JPG").string()}, ui, root));
  EXPECT_EQ(ui.calls,
            (std::vector<std::string>{"initWindowChrome", "installErrorView", "platformBrightness", "showApp"}));
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  ASSERT_NE(ui.services, nullptr);
  EXPECT_TRUE(root.ownsLibrary);
  EXPECT_TRUE(root.instanceLock.acquired());
  const DesktopServices& desktop = ui.services->desktop;
  EXPECT_EQ(&desktop.settings, root.desktop.settings.get());
  EXPECT_EQ(&desktop.externalMedia, root.desktop.externalMedia.get());
  EXPECT_EQ(&desktop.windowChrome, &chrome_);
  EXPECT_EQ(&desktop.timers, root.desktop.timers.get());
  EXPECT_EQ(&desktop.wallpaper, root.desktop.wallpaper.get());
  EXPECT_EQ(&desktop.exports, root.desktop.exports.get());
  EXPECT_EQ(desktop.settings.themeVariant(), AppThemeVariant::dark);
  EXPECT_EQ(desktop.settings.languageCode(), std::optional<std::string>("it"));
  ASSERT_TRUE(desktop.initialExternalFile.has_value());
  EXPECT_EQ(desktop.initialExternalFile->path(), photo.string());
  fs::remove_all(photo.parent_path());
  EXPECT_FALSE(ui.services->navigatorKey.mounted());
  // The session holder is published as the screens' signed-in facts and the
  // app lock reaches the screens; the area not built yet: no sharing.
  ASSERT_NE(root.account.auth, nullptr);
  EXPECT_EQ(&ui.services->account.auth, root.account.auth.get());
  EXPECT_EQ(&ui.services->account.timers, &root.account.timers);
  // The deletion of the account is published beside the session.
  ASSERT_NE(root.account.accountDeletion, nullptr);
  EXPECT_EQ(&ui.services->account.accountDeletion, root.account.accountDeletion.get());
  const ScreenNeighbours& neighbours = ui.services->neighbours;
  EXPECT_EQ(&neighbours.signedIn, root.account.auth.get());
  EXPECT_FALSE(neighbours.signedIn.signedIn());
  EXPECT_EQ(neighbours.signedIn.serverEndedSessionEmail(), std::nullopt);
  ASSERT_NE(root.account.appLock, nullptr);
  EXPECT_EQ(&neighbours.appLock, static_cast<AppLockAccess*>(root.account.appLock.get()));
  EXPECT_FALSE(neighbours.sharing.offered());
  // The sync engine is published, its status reaches the screens, the
  // albums state reports to it and the camera import asks it.
  ASSERT_NE(root.sync.engine, nullptr);
  EXPECT_EQ(&ui.services->sync.engine, root.sync.engine.get());
  EXPECT_EQ(&ui.services->sync.repository, root.sync.repository.get());
  EXPECT_EQ(&neighbours.sync, static_cast<SyncStatusSource*>(root.sync.status.get()));
  EXPECT_TRUE(neighbours.sync.offered());
  EXPECT_FALSE(neighbours.sync.syncInProgress());
  const AlbumsProviderHooks& hooks = root.library.albumsState->hooks();
  EXPECT_TRUE(hooks.onLocalLibraryChanged && hooks.onLocalFileRestored && hooks.onAlbumDeleted &&
              hooks.onAlbumDirectoryMoved && hooks.onLocalMediaMoved && hooks.onAlbumIdReplaced);
  const CameraAcquisitionSyncHooks& camera = root.library.cameraImport->syncHooks();
  ASSERT_TRUE(camera.accountHasLibrary && camera.libraryDownloadsFromAccount && camera.accountLibraryDownloaded);
  // Signed out: no library on the account, nothing to download.
  EXPECT_EQ(camera.accountHasLibrary(), std::optional<bool>(false));
  EXPECT_FALSE(camera.libraryDownloadsFromAccount());
  EXPECT_TRUE(camera.accountLibraryDownloaded());
  // Own storage held on this device, over no keyring in a test run.
  ASSERT_NE(root.ownStorage.access, nullptr);
  EXPECT_EQ(root.ownStorage.quietKeyring, nullptr);
  EXPECT_TRUE(root.ownStorage.access->supports(StorageKind::webdav));
  EXPECT_FALSE(root.ownStorage.access->supports(StorageKind::s3));
  EXPECT_EQ(runUntilComplete(root.ownStorage.access->readCredentials()), SavedDeviceStorageCredentials::none());
  // A store with entries but no marker is an existing install: the marker is added.
  EXPECT_NE(files::readAll(support_ / "preferences.json").find("\"lumarex.installed\": true"), std::string::npos);
  // The box store is rooted in the support directory.
  auto box = runUntilComplete(root.boxes.open("albums"));
  EXPECT_TRUE(fs::exists(support_ / "albums.box"));
}

// The library area is published, the albums state loads the configured
// albums folder, and a sign-out that discards private data through the
// session's local-data cleanup empties the albums, their tags and what the
// library derived.
TEST_F(StartAppTest, LibraryIsPublishedAndASignOutThatDiscardsPrivateDataPurgesIt) {
  const fs::path albumsFolder = folder_ / "home" / "Photos";
  fs::create_directories(albumsFolder / "Trip");
  files::writeAtomically(albumsFolder / "Trip" / "a.jpg", "x");
  CompositionRoot& root = this->root(
      {{"preferences.json",
        R"({"lumarex.installed": true, "settings.library_setup_completed": true, "settings.default_albums_folder_path": ")" +
            albumsFolder.string() + R"(", "settings.trips_offer_known_ids": ["t1"]})"}});
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  LibraryServices& library = ui.services->library;
  EXPECT_EQ(&library.albumsState, root.library.albumsState.get());
  EXPECT_EQ(&library.albums, root.library.albums.get());
  EXPECT_EQ(&library.tags, root.library.tags.get());

  testing::LogCapture log;
  runUntilComplete(library.albumsState.load());
  EXPECT_EQ(linesWith(log, "Library loaded: 1 albums, 1 media files (albums folder: " + albumsFolder.string() + ")"),
            1u);
  ASSERT_EQ(library.albumsState.albums().size(), 1u);
  const std::string itemId = library.albumsState.albums()[0].id + "::a.jpg";
  runUntilComplete(library.tags.setItemTags(itemId, {"beach"}));

  runUntilComplete(root.account.auth->signOutOverAppLock());
  EXPECT_TRUE(library.albumsState.albums().empty());
  EXPECT_TRUE(runUntilComplete(library.albums.loadPersistedAlbums()).empty());
  EXPECT_TRUE(runUntilComplete(library.tags.allItemTags()).empty());
  EXPECT_TRUE(root.desktop.settings->knownTripIds().empty());
  // The user's own folder stays.
  EXPECT_TRUE(fs::exists(albumsFolder / "Trip" / "a.jpg"));
  while (!library.albumsState.idle()) g_main_context_iteration(nullptr, TRUE);
}

// The intelligence group is published over the library's derived stores,
// with the place list of the app's assets, and a view the viewer counts
// reaches the box of view counts.
TEST_F(StartAppTest, IntelligenceIsPublishedAndTheViewersViewsAreCounted) {
  CompositionRoot& root = this->root({{"preferences.json", R"({"lumarex.installed": true})"}});
  root.intelligence.assetDirectory = folder_ / "assets";
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  const IntelligenceServices& intelligence = ui.services->intelligence;
  EXPECT_EQ(&intelligence.occasions, root.library.occasions.get());
  EXPECT_EQ(&intelligence.places, root.library.places.get());
  EXPECT_EQ(&intelligence.scanMarks, root.library.scanMarks.get());
  EXPECT_EQ(&intelligence.hashes, root.library.hashes.get());
  EXPECT_EQ(&intelligence.viewCounts, root.intelligence.viewCounts.get());
  EXPECT_EQ(intelligence.placeList.file(), folder_ / "assets" / "geo" / "gazetteer_v1.bin");

  ui.services->neighbours.viewCounts.recordView("al::a.jpg");
  ui.services->neighbours.viewCounts.recordView("al::a.jpg");
  auto box = runUntilComplete(root.boxes.open("media_view_counts"));
  EXPECT_TRUE(testing::waitFor([&] { return box->get(std::string("al::a.jpg")) == BoxValue(2); }));
  EXPECT_EQ(runUntilComplete(intelligence.viewCounts.allCounts()),
            (std::map<std::string, std::int64_t>{{"al::a.jpg", 2}}));
  // The viewer's views are written by detached edits, which let go of the
  // box's edit queue only after their write. One more edit through that
  // queue ends after them, so none of them outlives the root at tear-down.
  runUntilComplete(intelligence.viewCounts.recordView("al::b.jpg"));
}

// A HEIF file of the library is edited from the JPEG the thumbnail cache
// shows for it, not from its own bytes.
TEST_F(StartAppTest, LibraryEditsReadHeifThroughTheThumbnailCachesDisplayProxy) {
  CompositionRoot& root = this->root({{"preferences.json", R"({"lumarex.installed": true})"}});
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  const std::string heif = files::readAll(fs::path(LUMAREX_IMAGE_FIXTURES) / "edit_sideways.heic");
  ASSERT_FALSE(heif.empty());
  const fs::path source = folder_ / "home" / "Trip" / "IMG.HEIC";
  fs::create_directories(source.parent_path());
  files::writeAtomically(source, heif);
  AlbumMediaItem item;
  item.albumId = "trip";
  item.path = source.string();
  item.fileName = "IMG.HEIC";
  item.relativePath = "IMG.HEIC";
  item.id = albumMediaItemId(item.albumId, item.relativePath);

  const auto bytes = runUntilComplete(ui.services->library.albums.readMediaBytes(item));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->starts_with("\xFF\xD8\xFF")) << "a JPEG display proxy";
  EXPECT_NE(*bytes, heif);
  EXPECT_TRUE(fs::exists(support_ / "image_thumbnails"));
}

// Counts evictions, as the UI's decoded-image cache would see them.
struct CountingImageMemory final : DecodedImageMemory {
  int evictions = 0;
  void evictDecodedImages() override { ++evictions; }
};

TEST_F(StartAppTest, TheStoredThumbnailLevelReachesTheCacheAndTheImageMemoryCanBeEmptied) {
  CompositionRoot& root =
      this->root({{"preferences.json", R"({"lumarex.installed": true, "settings.thumbnail_cache_quality_level": 4})"}});
  CountingImageMemory memory;
  root.media.decodedImages = &memory;
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  MediaServices& media = ui.services->media;
  EXPECT_EQ(&media.thumbnailCache, root.media.thumbnailCache.get());
  EXPECT_EQ(root.media.thumbnailCache->profile().cacheKey(), "l4-s640-q90");
  EXPECT_EQ(root.media.thumbnailCache->directory(), support_ / "image_thumbnails");
  runUntilComplete(root.desktop.settings->setThumbnailCacheQualityLevel(1));
  EXPECT_EQ(root.media.thumbnailCache->profile().cacheKey(), "l1-s200-q68");
  emptyImageCache(root.media);
  EXPECT_EQ(memory.evictions, 1);
  EXPECT_EQ(root.media.decodedImages, &memory);
}

// The camera import is built over the inert device service and published;
// it follows use without an account, and on the desktop no pass ever runs.
TEST_F(StartAppTest, TheCameraImportFollowsUseWithoutAnAccount) {
  CompositionRoot& root =
      this->root({{"preferences.json", R"({"lumarex.installed": true, "settings.uses_app_without_account": true})"}});
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  CameraAcquisitionCoordinator* camera = root.library.cameraImport.get();
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(root.library.cameraPrompts, nullptr);
  CameraImportPromptSource& published = ui.services->library.cameraImport;
  ASSERT_EQ(&published, static_cast<CameraImportPromptSource*>(root.library.cameraPrompts.get()));
  EXPECT_TRUE(runUntilComplete(root.library.deviceMedia->hasAcquisitionCursor()));
  EXPECT_TRUE(testing::waitFor([&] { return camera->permissionChecked(); }));
  EXPECT_EQ(camera->permissionStatus(), DeviceMediaAcquisitionPermissionStatus::notSupported);
  EXPECT_EQ(published.permissionStatus(), DeviceMediaAcquisitionPermissionStatus::notSupported);
  EXPECT_TRUE(root.library.cameraImportResumed);
  runUntilComplete(root.desktop.settings->setUsesAppWithoutAccount(false));
  EXPECT_FALSE(root.library.cameraImportResumed);
  runUntilComplete(root.desktop.settings->setUsesAppWithoutAccount(true));
  EXPECT_TRUE(root.library.cameraImportResumed);
  EXPECT_TRUE(testing::waitFor([&] { return !camera->isProcessing(); }));
  EXPECT_EQ(camera->lastScanAt(), std::nullopt);
}

// The media engine is set up before anything else of the library but
// loads libmpv only when first asked, and the viewers' holds and the
// players' settings are published once for all.
TEST_F(StartAppTest, TheMediaEngineStartsAndTheViewerHoldsAndPlayerSettingsArePublished) {
  CompositionRoot& root = this->root({{"preferences.json", R"({"lumarex.installed": true})"}});
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_NE(ui.services, nullptr);
  MediaServices& media = ui.services->media;
  ASSERT_TRUE(media.videoPlayer.engineReady) << "the engine was not set up";
  EXPECT_FALSE(libmpvLoaded()) << "start-up loaded libmpv";
  {
    testing::LogCapture log;
    EXPECT_TRUE(media.videoPlayer.engineUsable()) << "libmpv did not start";
    EXPECT_TRUE(libmpvLoaded());
    EXPECT_TRUE(log.contains("Media playback engine: libmpv client API 2."));
  }
  EXPECT_EQ(&media.videoPlayer, &root.media.videoPlayer);
  EXPECT_EQ(media.videoPlayer.tuning, VideoPlaybackTuning::platform());
  EXPECT_EQ(&media.viewerHolds, &root.media.viewerHolds);
  // One set of holds: what one viewer holds, the next one sees.
  int viewer = 0;
  media.viewerHolds.screenAwake.setEnabledFor(&viewer, true);
  EXPECT_TRUE(root.media.viewerHolds.screenAwake.awake());
  media.viewerHolds.screenAwake.release(&viewer);
  EXPECT_FALSE(root.media.viewerHolds.screenAwake.awake());
}

TEST_F(StartAppTest, WithoutTheLockShowsAlreadyRunningInTheOwnersThemeAndLanguageAndWritesNothing) {
  CompositionRoot& root = this->root(
      {{"preferences.json", R"({"lumarex.installed": true, "settings.theme": "dark", "settings.language": "it"})"},
       {"albums.box", "album bytes"},
       {"sync_state.box", "sync bytes"}});
  const int held = holdLock(support_);
  const auto before = contentsOf(support_);
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({"/tmp/picture.png"}, ui, root));
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"initWindowChrome", "installErrorView", "platformBrightness",
                                                "showAlreadyRunning"}));
  EXPECT_EQ(ui.theme, std::optional<ThemeData>(buildDarkTheme()));
  ASSERT_TRUE(ui.locale);
  EXPECT_EQ(ui.locale->languageCode, "it");
  EXPECT_FALSE(root.ownsLibrary);
  EXPECT_EQ(root.desktop.settings, nullptr);
  EXPECT_EQ(root.desktop.externalMedia, nullptr);
  EXPECT_EQ(root.services, nullptr);
  EXPECT_EQ(contentsOf(support_), before);
  try {
    runUntilComplete(root.boxes.open("albums"));
    ADD_FAILURE() << "a box opened without the lock";
  } catch (const InstanceStateError& e) {
    EXPECT_STREQ(e.what(), "Lumarex is already running; this process may not open \"albums\".");
  }
  ::close(held);
}

TEST_F(StartAppTest, AlreadyRunningWithUnreadableSettingsUsesTheDefaults) {
  CompositionRoot& root = this->root(
      {{"preferences.json", R"({"lumarex.installed": true, "settings.theme": 5, "settings.language": "it"})"}});
  const int held = holdLock(support_);
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, root));
  ASSERT_EQ(ui.calls.back(), "showAlreadyRunning");
  EXPECT_EQ(ui.theme, std::optional<ThemeData>(buildLightTheme()));
  EXPECT_FALSE(ui.locale) << ui.locale->languageCode;
  ::close(held);
}

TEST_F(StartAppTest, SettingsThatFailToLoadShowTheFailureAndKeepTheLockAndTheObjects) {
  CompositionRoot& root =
      this->root({{"preferences.json", R"({"lumarex.installed": true, "settings.library_setup_completed": "yes"})"}});
  RecordingUi ui;
  testing::LogCapture log;
  EXPECT_THROW(runUntilComplete(startAppOrSayWhyNot({}, ui, root)), PreferenceKindError);
  EXPECT_EQ(ui.calls.back(), "showStartupFailure");
  EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "showApp"), 0);
  EXPECT_EQ(linesWith(log, "Start-up failed: "), 1u);
  EXPECT_TRUE(root.instanceLock.acquired());
  EXPECT_NE(root.desktop.settings, nullptr);
  EXPECT_NE(root.desktop.externalMedia, nullptr);
  // Another process is still refused the library.
  AppInstanceLock other;
  EXPECT_FALSE(runUntilComplete(other.acquire(support_)));
}

TEST_F(StartAppTest, AFailureBeforeTheLockShowsTheFailureWithoutTakingIt) {
  CompositionRoot& root = this->root();
  RecordingUi ui;
  ui.failInWindowChrome = [] { throw std::runtime_error("the frame exchange broke"); };
  EXPECT_THROW(runUntilComplete(startAppOrSayWhyNot({}, ui, root)), std::runtime_error);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"initWindowChrome", "showStartupFailure"}));
  EXPECT_FALSE(root.instanceLock.attempted());
  EXPECT_FALSE(fs::exists(support_ / "instance.lock"));
}

// A root lets its lock go when it ends, so the next case (or the next root
// in a test) starts from nothing; a second root while the first lives is
// another process's view of the library.
TEST_F(StartAppTest, EachRootHoldsTheLibraryOnlyWhileItLives) {
  {
    CompositionRoot first(chrome_, support_);
    RecordingUi ui;
    runUntilComplete(startAppOrSayWhyNot({}, ui, first));
    ASSERT_TRUE(first.ownsLibrary);

    CompositionRoot second(chrome_, support_);
    RecordingUi secondUi;
    runUntilComplete(startAppOrSayWhyNot({}, secondUi, second));
    EXPECT_EQ(secondUi.calls.back(), "showAlreadyRunning");
    EXPECT_THROW(runUntilComplete(second.boxes.open("albums")), InstanceStateError);
  }
  CompositionRoot third(chrome_, support_);
  RecordingUi ui;
  runUntilComplete(startAppOrSayWhyNot({}, ui, third));
  EXPECT_EQ(ui.calls.back(), "showApp");
  EXPECT_TRUE(third.ownsLibrary);
}

}  // namespace
}  // namespace lumarex
