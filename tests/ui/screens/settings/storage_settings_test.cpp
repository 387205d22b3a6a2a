// The storage category of the settings screen in a real window over a real
// library in a temporary folder: the albums folder chosen through the
// desktop's chooser (scripted) and written to the preferences file, the
// image cache's real files counted and cleared, and the place names read
// from 30 photographs with positions by the real indexer and its helper,
// then forgotten. Checked in English and German, light and midnight.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/label.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fakes/fake_pickers.hpp"
#include "fakes/temp_library.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/shared_outcome.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/settings/settings_category.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "ui/features/settings/place_index_settings_section.hpp"
#include "ui/features/settings/storage_settings_section.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/settings/settings_category_content.hpp"
#include "ui/screens/settings/settings_view.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// The result is kept in a flag and the pixbuf released before the throw, so a failed save leaks
// nothing. The last null ends the list of JPEG options, and the one before it means no error
// details are asked for.
void writeJpeg(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error("no jpeg");
}

// 30 photographs in Rome, their positions written by one exiftool run.
void writeLocatedPhotos(const std::string& folder) {
  fs::create_directories(folder);
  // The paths are gathered onto one command line, so exiftool starts once rather than 30 times.
  // Overwriting in place keeps its backup copies out of the folder that the indexer reads.
  std::string command =
      "exiftool -q -overwrite_original -GPSLatitude=41.8933 -GPSLatitudeRef=N "
      "-GPSLongitude=12.4829 -GPSLongitudeRef=E";
  for (int i = 0; i < 30; ++i) {
    const std::string path = folder + "/rome" + std::to_string(i) + ".jpg";
    writeJpeg(path);
    command += " '" + path + "'";
  }
  // Any status but zero ends the test here. Photographs left without positions would otherwise
  // show up much later, as a wrong count in the summary.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("exiftool failed");
}

// The first label under `widget`, in tree order.
Gtk::Label* firstLabel(Gtk::Widget& widget) {
  // The widget itself is tried before its children, and the children in order, so the walk is
  // depth first. A tree with no label gives null, which callers check before reading the text.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Label* found = firstLabel(*child)) return found;
  }
  return nullptr;
}

// Each test gets its own temporary library, and the page, the settings and the indexer work on
// that one set of objects. A test can therefore act through the buttons and then read the outcome
// from the preferences file, the cache folder or the places store.
class StorageSettingsTest : public SecurityFixture {
 protected:
  // The settings are fully loaded before a test body starts, so a page opened by showStorage finds
  // them ready. The folder for the preferences file is made first, beneath the library's temporary
  // home.
  void SetUp() override {
    SecurityFixture::SetUp();
    preferencesFile = library.home + "/prefs/preferences.json";
    fs::create_directories(library.home + "/prefs");
    SettingsProviderServices storeServices;
    // The path is captured by value, but a coroutine lambda reads its captures from the closure
    // object and not from its own frame. The closure must therefore outlive the task, which is why
    // it is moved into the provider and kept there.
    storeServices.openPreferences = [file = preferencesFile]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = file});
    };
    storeServices.resolveDefaultAlbumsFolder =
        [folder = library.albumsFolder()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, folder};
    };
    // Profiles go to the same cache object that the page is given, so a level picked in the
    // dropdown can be checked through thumbnails.profile().
    storeServices.applyThumbnailProfile = [this](const LocalImageThumbnailCacheProfile& profile) {
      thumbnails.updateProfile(profile);
    };
    settings = std::make_unique<SettingsProvider>(std::move(storeServices));
    runUntilComplete(settings->load());
  }
  // Work still queued on the main loop gets a short turn while the window and the fixture's
  // objects exist, before the base class takes its part down.
  void TearDown() override {
    pumpFor(30ms);
    SecurityFixture::TearDown();
  }

  // An empty page goes in first and the settings are pushed over it as a route, then the storage
  // category is clicked as a user would. A failed ASSERT in here returns from this helper alone;
  // the calling test carries on.
  void showStorage(int width = 1000) {
    showPage([](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto page = std::make_unique<Gtk::Box>();
      page->show();
      return page;
    });
    resize(width, 1000);
    ui::RouteConfig route;
    route.name = "/settings";
    route.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      // Just the security services are taken from the base fixture. The rest refer to this test's
      // own members, so those have to outlive the view.
      ui::SettingsScreenServices base = settingsServices();
      ui::SettingsScreenServices services{.security = std::move(base.security),
                                          .settings = *settings,
                                          .storage = ui::StorageSectionServices{
                                              .key = key_,
                                              .albums = *library.albumsState,
                                              .thumbnails = thumbnails,
                                              .places = library.places,
                                              .scanMarks = library.scanMarks,
                                              .occasions = library.occasions,
                                              .indexer = indexer,
                                              .appLock = nullptr,
                                              .pickFolder = [this](std::string) { return pickers.pickFolder(); },
                                              .supportDirectory = library.supportFolder(),
                                          }};
      return std::make_unique<ui::SettingsView>(std::move(services), root_->localeScope());
    };
    // The push's task is held in a member because it has to last beyond this function, for as long
    // as the page is open.
    pending = nav().push(std::move(route));
    ASSERT_NE(wait<ui::SettingsView>("SettingsView"), nullptr);
    pumpFor(30ms);
    auto* row = wait<Gtk::Widget>("settings-category-storage");
    ASSERT_NE(row, nullptr);
    click(*row);
    ASSERT_NE(wait<ui::StorageSettingsSection>("StorageSettingsSection"), nullptr);
    waitForFrame();
  }
  // Running the loop first lets a pending change reach the label, and the label is looked up anew
  // on each call because the section may have been rebuilt. A missing label reads as "(none)",
  // which cannot be mistaken for an empty one.
  std::string text(const std::string& name) {
    pumpFor(20ms);
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("(none)");
  }
  // False means either insensitive or not there at all. Where the difference matters, the caller
  // checks find as well, as the stop test does. Sensitivity here includes that of the parents.
  bool enabled(const std::string& name) {
    auto* widget = find(name);
    return widget != nullptr && widget->is_sensitive();
  }
  std::string message() {
    ui::SnackBarHost* messages = key_.messenger();
    return messages && messages->current() ? messages->current()->text : std::string();
  }
  // The file is read afresh on each call, so this sees what was really written and not what the
  // provider holds in memory. A missing, empty or half-written file parses as discarded and gives
  // nullopt instead of throwing, which makes it fit for polling.
  std::optional<nlohmann::json> stored(const std::string& key) {
    std::ifstream in(preferencesFile);
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains(key)) return std::nullopt;
    return json.at(key);
  }
  // The page is drawn once for each pairing of two themes and every language, with a layout check
  // and a screenshot each time. The locale ends on English because the tests compare English text
  // afterwards. Widgets found before this call should be looked up again after it.
  void checkLooks(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      ThemedLook look(palette.build(), DarkPreference::putBack);
      for (const char* language : kEveryLanguage) {
        SCOPED_TRACE(label + " " + language + " " + palette.name);
        root_->localeScope().setLocale(language);
        pumpFor(30ms);
        waitForFrame();
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    pumpFor(30ms);
    waitForFrame();
  }

  // Declared first because members below are built from its folders and stores. Members go in
  // reverse order, so it also outlives them.
  TempLibrary library;
  std::string preferencesFile;
  IoLocalImageThumbnailCache thumbnails{{.directory = localImageThumbnailCacheDirectory(library.supportFolder())}};
  PlaceList placeList{fs::path(LUMAREX_TEST_GAZETTEER)};
  PositionChunkJob readChunk = killablePositionChunkJob(KillableWorker::platform());
  // The indexer keeps its preferences in memory, apart from the file that stored() reads, so a run
  // cannot disturb the checks on that file.
  std::shared_ptr<MemoryPreferencesStore> indexerPreferences = std::make_shared<MemoryPreferencesStore>();
  // The closures below reach members through this, among them holdRun, which is declared later.
  // That is sound because they run when a chunk is read, after the fixture is complete.
  MediaLocationIndexer indexer{MediaLocationIndexer::Services{
      .store = library.places,
      .placeList = placeList,
      .openPreferences = [store = indexerPreferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; },
      // A chunk waits while the test holds the run, so that it can be
      // looked at and stopped midway.
      .readChunk = [this](std::vector<std::string> paths,
                          std::chrono::milliseconds deadline) -> Task<std::optional<nlohmann::json>> {
        // The hold is looked at anew for each chunk. When it is unset the chunk goes straight to
        // the real reader; when set, its completion is what counts and the value is dropped.
        if (holdRun) co_await *holdRun;
        co_return co_await readChunk(std::move(paths), deadline);
      },
  }};
  std::optional<SharedOutcome<bool>> holdRun;
  FakePickers pickers;
  // Built in SetUp rather than here, since its services need the preferences path that is worked
  // out there.
  std::unique_ptr<SettingsProvider> settings;
  Task<ui::RouteResult> pending;
};

TEST_F(StorageSettingsTest, AlbumsFolderIsChosenStoredRefusedAndReset) {
  fs::create_directories(library.home + "/Elsewhere/Trips");
  int albumLoads = 0;
  // The handler refers to a local counter while the albums state belongs to the fixture and
  // outlives the test body, hence the disconnect at the end.
  sigc::connection loads = library.albumsState->signal_changed().connect([&] { ++albumLoads; });
  showStorage();
  // Without own storage the category starts at the albums folder.
  auto* section = find("StorageSettingsSection");
  ASSERT_NE(section, nullptr);
  ASSERT_NE(firstLabel(*section), nullptr);
  EXPECT_EQ(firstLabel(*section)->get_text(), "Default albums folder");
  EXPECT_EQ(text("albums-folder-path"), library.albumsFolder());
  EXPECT_TRUE(findAs<Gtk::Label>("albums-folder-path")->get_selectable());
  EXPECT_TRUE(enabled("choose-albums-folder"));
  EXPECT_FALSE(enabled("reset-albums-folder"));
  checkLooks("storage-albums-default");

  // Blanks change nothing.
  pickers.answerFolder("   ");
  clickNamed("choose-albums-folder");
  ASSERT_TRUE(pumpUntil([&] { return pickers.calls().size() == 1; }));
  // Nothing visible marks an ignored answer, so the test allows a fixed time for it to be handled
  // before checking that nothing changed.
  pumpFor(100ms);
  EXPECT_FALSE(settings->defaultAlbumsFolderPath().has_value());
  EXPECT_FALSE(stored("settings.default_albums_folder_path").has_value());

  // The app's own folder is refused, with a message, and not stored.
  pickers.answerFolder(library.supportFolder() + "/trash");
  // The answer is a folder inside the support folder, not the support folder itself, so the
  // refusal has to cover what lies beneath it. The message is awaited first, as the sign that the
  // answer has been dealt with.
  clickNamed("choose-albums-folder");
  ASSERT_TRUE(pumpUntil([&] { return message() == "That folder holds Lumarex's own files. Choose another one."; }));
  EXPECT_FALSE(settings->defaultAlbumsFolderPath().has_value());
  EXPECT_FALSE(stored("settings.default_albums_folder_path").has_value());
  checkLooks("storage-albums-refused");

  // A new folder is stored, shown, and the albums load again.
  const int loadsBefore = albumLoads;
  const std::string elsewhere = library.home + "/Elsewhere";
  pickers.answerFolder(elsewhere);
  clickNamed("choose-albums-folder");
  // While the key is missing, stored() gives nullopt, which compares unequal to the path, so the
  // wait simply goes on.
  ASSERT_TRUE(pumpUntil([&] { return stored("settings.default_albums_folder_path") == nlohmann::json(elsewhere); }));
  ASSERT_TRUE(pumpUntil([&] { return text("albums-folder-path") == elsewhere && enabled("reset-albums-folder"); }));
  ASSERT_TRUE(pumpUntil([&] { return albumLoads > loadsBefore; }));
  // The load's notice rebuilds the section at the next idle step; the next
  // click waits for it rather than pressing a button the rebuild removes.
  ASSERT_TRUE(pumpUntil([&] {
    auto* shown = dynamic_cast<ui::StorageSettingsSection*>(find("StorageSettingsSection"));
    return shown != nullptr && !shown->rebuildPending();
  }));

  // The system default removes the key and disables itself.
  clickNamed("reset-albums-folder");
  ASSERT_TRUE(pumpUntil([&] { return !stored("settings.default_albums_folder_path").has_value(); }));
  ASSERT_TRUE(pumpUntil([&] { return text("albums-folder-path") == library.albumsFolder(); }));
  ASSERT_TRUE(pumpUntil([&] { return !enabled("reset-albums-folder"); }));
  // The blank, the refused and the accepted answer make three; going back to the default opens no
  // chooser.
  EXPECT_EQ(pickers.calls().size(), 3u);
  loads.disconnect();
}

TEST_F(StorageSettingsTest, ImageCacheCountsRealFilesClearsThemAndLeavesALinkedFolderAlone) {
  const fs::path cache = localImageThumbnailCacheDirectory(library.supportFolder());
  fs::create_directories(cache);
  // The unnamed streams close at the end of their statements, so the bytes are on disk before the
  // page counts them: 3000 + 2000 = 5000, and 5000 / 1024 is 4.88, shown as 4.9 KB.
  std::ofstream(cache / "a_thumb.jpg") << std::string(3000, 'a');
  std::ofstream(cache / "b_thumb.jpg") << std::string(2000, 'b');
  const fs::path outside = library.home + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside / "precious.jpg") << "precious";
  // A clear that followed this link would delete precious.jpg outside the cache. The last check
  // reads that file back.
  fs::create_directory_symlink(outside, cache / "planted");
  // A stored level out of range shows clamped.
  runUntilComplete(settings->setThumbnailCacheQualityLevel(9));

  showStorage();
  ASSERT_TRUE(pumpUntil([&] { return text("thumbnail-cache-status") == "Storage used: 4.9 KB"; }))
      << text("thumbnail-cache-status");
  EXPECT_TRUE(enabled("thumbnail-cache-clear"));
  auto* quality = findAs<ui::DropdownField>("thumbnail-cache-quality");
  ASSERT_NE(quality, nullptr);
  checkLooks("storage-cache");

  // A level goes to the preferences file and to the cache's profile.
  pumpFor(30ms);
  // Changing the language and theme may have rebuilt the section, so the earlier pointer is not
  // used again.
  quality = findAs<ui::DropdownField>("thumbnail-cache-quality");
  click(*quality);
  // The entries can take a click once the menu is on screen and has been laid out, hence the wait
  // for mapping and then for a frame.
  ASSERT_TRUE(pumpUntil([&] { return quality->isOpen() && quality->menu()->get_mapped(); }));
  waitForFrame();
  click(*quality->menuEntries().at(1));
  ASSERT_TRUE(pumpUntil([&] { return stored("settings.thumbnail_cache_quality_level") == nlohmann::json(1); }));
  EXPECT_EQ(thumbnails.profile(), thumbnailCacheProfileForLevel(1));

  pumpFor(30ms);
  clickNamed("thumbnail-cache-clear");
  ASSERT_TRUE(pumpUntil([&] { return message() == "Cached previews cleared."; }));
  // The link itself is examined and not its target, so this holds when nothing of any kind is left
  // at the path. The cache folder goes too, not just its contents.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache)));
  EXPECT_EQ(text("thumbnail-cache-status"), "Storage used: 0 B");
  EXPECT_FALSE(enabled("thumbnail-cache-clear"));
  std::ifstream in(outside / "precious.jpg");
  // A deleted file would read as an empty string, so this one comparison shows both that the file
  // is still there and that its content is unchanged.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(StorageSettingsTest, PlaceNamesAreReadStoppedAndForgotten) {
  writeLocatedPhotos(library.albumsFolder() + "/Rome");
  // The albums are loaded after the photographs are written, so that the library knows of them
  // before the indexer is started.
  runUntilComplete(library.albumsState->load());
  // The mark is planted so that its absence after the clear means something; without it the later
  // check would pass on a library that never had one.
  runUntilComplete(library.scanMarks.write(LibraryScanMarks::kMap, LibraryScanMark{}));
  showStorage();
  ASSERT_TRUE(pumpUntil([&] { return text("place-index-summary") == "Nothing has been looked at yet."; }));
  EXPECT_FALSE(enabled("place-index-clear"));

  // A run held in its first chunk: the bar shows and Stop disables itself
  // at once; the chunk under way is kept, and the buttons come back.
  holdRun.emplace();
  clickNamed("place-index-start");
  ASSERT_NE(wait<Gtk::Widget>("place-index-progress"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return enabled("place-index-stop"); }));
  EXPECT_FALSE(enabled("place-index-clear"));
  EXPECT_EQ(text("place-index-running"), "Reading where your photographs were taken…");
  checkLooks("storage-places-running");
  clickNamed("place-index-stop");
  // A button that had vanished would also count as not enabled, so its presence is checked too.
  ASSERT_TRUE(pumpUntil([&] { return find("place-index-stop") != nullptr && !enabled("place-index-stop"); }));
  // Letting go sends the held chunk on to the real reader in its helper process, which is why the
  // next wait allows up to 30 seconds.
  holdRun->complete(true);
  ASSERT_TRUE(pumpUntil([&] { return enabled("place-index-start"); }, 30000ms));
  // The hold is dropped once the start button is back, when no chunk is waiting on it any more.
  // The next run then goes through without a pause.
  holdRun.reset();
  // Stop was pressed before the chunk was released, and still 30 of 30 are named: the one chunk
  // held every photograph.
  ASSERT_TRUE(pumpUntil(
      [&] { return text("place-index-summary") == "30 of 30 photographs with a location have been named."; }, 10000ms))
      << text("place-index-summary");

  // A whole run finds nothing left to read.
  clickNamed("place-index-start");
  auto* section = findAs<ui::PlaceIndexSettingsSection>("PlaceIndexSettingsSection");
  ASSERT_NE(section, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !section->state().indexing() && enabled("place-index-clear"); }, 30000ms));
  EXPECT_EQ(text("place-index-summary"), "30 of 30 photographs with a location have been named.");
  checkLooks("storage-places-named");

  clickNamed("place-index-clear");
  ASSERT_TRUE(
      pumpUntil([&] { return message() == "Locations forgotten. They will be read again when you next need them."; }));
  EXPECT_EQ(text("place-index-summary"), "Nothing has been looked at yet.");
  // The map's mark is gone, so the map indexes the library again.
  EXPECT_FALSE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
  // The count of photographs examined is back to zero as well, so the clear removes the record of
  // having looked and not just the names.
  EXPECT_EQ(runUntilComplete(library.places.counts()).examined, 0);
}

// Leaving the page ends a run before its next chunk: the chunk it waited
// for is never written.
TEST_F(StorageSettingsTest, LeavingThePageDuringARunWritesNothingMore) {
  writeLocatedPhotos(library.albumsFolder() + "/Rome");
  runUntilComplete(library.albumsState->load());
  showStorage();
  holdRun.emplace();
  clickNamed("place-index-start");
  ASSERT_TRUE(pumpUntil([&] { return enabled("place-index-stop"); }));
  clickNamed("settings-category-privacy");
  // The section must be gone before the chunk is released; otherwise the run could finish in the
  // ordinary way and the test would show nothing about leaving.
  ASSERT_TRUE(pumpUntil([&] { return find("PlaceIndexSettingsSection") == nullptr; }));
  holdRun->complete(true);
  // Whatever could still run gets its turns.
  pumpUntil([] { return false; }, 300ms);
  // Zero examined out of 30 shows that the released chunk left no trace in the store.
  EXPECT_EQ(runUntilComplete(library.places.counts()).examined, 0);
  holdRun.reset();
}

}  // namespace
}  // namespace lumarex::testing
