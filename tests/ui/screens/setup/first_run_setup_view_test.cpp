// The first-run library setup in a real window over the real settings store,
// the real library and real folders: which form shows, what each choice
// stores, what a folder pick changes, where confirming leads, and a settings
// write that fails.
#include "ui/screens/setup/first_run_setup_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "fakes/fake_pickers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::optional<std::string>>;
using ui::FirstRunSetupView;

// A probe that answers only when the test lets it. A probe destroyed while
// it waits is forgotten, as every awaiter of the app forgets it.
struct HeldProbe {
  // What waitFor() hands back once released. Left empty it means that no photo folders were found,
  // so a test that wants a find fills it before calling release().
  std::optional<ExistingPhotoFolders> answer;
  // Stays true after the first release, so a probe that starts later completes at once instead of
  // waiting for a release that has already happened.
  bool released = false;
  // The one suspended probe, or null. The handle is borrowed: the coroutine's frame belongs to its
  // Task, which may be destroyed at any time, so a Wait takes its handle out again when it dies.
  std::coroutine_handle<> waiting;

  // Sets the flag before resuming, then continues the waiting probe on the caller's stack. With
  // nobody waiting it merely sets the flag, so a second call, such as the one in TearDown(), does
  // no harm.
  void release() {
    released = true;
    // The handle is taken out before the resume, because the resumed coroutine may finish and be
    // destroyed inside that call, and a handle left behind would then point at a dead frame.
    if (auto resume = std::exchange(waiting, {})) resume.resume();
  }
  struct Wait {
    // A plain pointer is enough because waitFor() keeps a shared_ptr to the same probe in its
    // coroutine frame, where this awaiter lives too.
    HeldProbe* held;
    std::coroutine_handle<> mine;
    explicit Wait(HeldProbe* h) : held(h) {}
    // A copy would carry the same handle, and its destructor would unregister a coroutine that is
    // still waiting.
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    // Runs both after a normal resume and when the frame is destroyed while suspended. In the
    // second case it clears the registration, so a later release() does not resume a destroyed
    // coroutine. The comparison with its own handle leaves another waiter's registration alone.
    ~Wait() {
      if (mine && held->waiting == mine) held->waiting = {};
    }
    bool await_ready() const noexcept { return held->released; }
    // Keeps the handle twice: in the probe for release() to resume, and in the awaiter for its
    // destructor to recognise its own registration.
    void await_suspend(std::coroutine_handle<> h) noexcept { held->waiting = mine = h; }
    void await_resume() const noexcept {}
  };
};

// Takes the shared_ptr by value so that the coroutine frame shares ownership for as long as it
// waits. The answer is read after the wait, so a test can still change it up to the release.
Task<std::optional<ExistingPhotoFolders>> waitFor(std::shared_ptr<HeldProbe> held) {
  co_await HeldProbe::Wait(held.get());
  co_return held->answer;
}

// A private home: "Pictures/Lumarex" is the platform's albums folder, and
// the settings, the album store and the albums state are the real ones,
// the store following the configured folder as the app's does.
class FirstRunSetupTest : public ToolkitTest {
 protected:
  // Creates the support directory but not the pictures folder, which comes into being with the
  // first addPhotoFolder(). Tests that add no folder therefore start with nothing to find. The box
  // opener gets its root before build() hands it to the repositories.
  void SetUp() override {
    ToolkitTest::SetUp();
    char pattern[] = "/tmp/lumarex-setup-XXXXXX";
    // mkdtemp writes the generated name into the array it is given, which is why the pattern is a
    // writable local array and not a string literal.
    home = ::mkdtemp(pattern);
    pictures = home / "Pictures";
    fs::create_directories(home / "support");
    boxes.rootAt((home / "support").string());
  }

  // The order matters. A held probe is released first so that its coroutine can end while the
  // fixture is whole, then the base takes down its part, then the albums state finishes its work
  // and goes, and the directory it works on is deleted last.
  void TearDown() override {
    if (held) held->release();
    ToolkitTest::TearDown();
    // The state is null when a test ended before build() made it. Otherwise the loop below blocks
    // on the main context until the pending work has run out, since destroying the state earlier
    // would cut that work off.
    if (albumsState) {
      while (!albumsState->idle()) g_main_context_iteration(nullptr, TRUE);
    }
    albumsState.reset();
    // The overload with an error code keeps a failed clean-up from throwing out of the tear-down.
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // A folder of the pictures folder holding one picture.
  void addPhotoFolder(const std::string& name) {
    // Creates the pictures folder as well when it is not there yet. The copied picture is what
    // makes the new folder a photo folder and not just an empty one.
    fs::create_directories(pictures / name);
    fs::copy_file(fs::path(LUMAREX_IMAGE_FIXTURES) / "dated_II.jpg", pictures / name / "one.jpg");
  }

  // The folder proposed when none is configured. The fixture doesn't create it, and the photo
  // folders that addPhotoFolder() makes are its siblings, not its children.
  std::string suggested() const { return (pictures / "Lumarex").string(); }

  // Builds the providers in the order they depend on each other: stored preferences, settings,
  // album repository, tags, and the albums state over them. Call it before mount(), which
  // dereferences the settings and the albums state. The map holds preferences that are already
  // stored when the settings load.
  void build(const std::map<std::string, PreferenceValue>& seeded = {}) {
    for (const auto& [key, value] : seeded) store->seed(key, value);
    SettingsProviderServices services;
    // The store is captured as a shared_ptr copy, so the settings read and write the very object
    // whose contents and write count the tests inspect.
    services.openPreferences = [store = store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
    services.resolveDefaultAlbumsFolder = [folder = suggested()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, folder};
    };
    settings = std::make_unique<SettingsProvider>(std::move(services));
    // Loading ends before the screen exists, so the view sees the seeded values from its first
    // frame.
    runUntilComplete(settings->load());
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = (home / "support").string();
    AlbumRepositoryOptions options;
    options.defaultFolder = [folder = suggested()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, folder};
    };
    // The configured folder is passed as a callback and not as a path. A folder that the screen
    // stores later is thus what the repository gets the next time it asks.
    albums = std::make_unique<AlbumRepository>(
        boxes, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock,
        [this] { return settings->effectiveAlbumsFolderPath(); }, options);
    tags = std::make_unique<TagRepository>(boxes);
    albumsState = std::make_unique<AlbumsProvider>(
        AlbumsProvider::Services{*albums, *tags, boxes, clock, timers, (home / "support").string()});
  }

  // The probe the app runs, counted; or, once `held` is set, one that
  // answers when the test releases it.
  std::function<Task<std::optional<ExistingPhotoFolders>>(std::string)> probe() {
    // An ordinary lambda that returns a Task, not a coroutine itself, so the count and the path
    // are recorded at the moment of the call, even if the task is then held or dropped.
    return [this](std::string proposed) -> Task<std::optional<ExistingPhotoFolders>> {
      ++probes;
      probed = proposed;
      // Read at call time, so a test has to set `held` before mount() brings up the view that
      // starts the probe.
      if (held) return waitFor(held);
      return probeExistingPhotoFolders(std::move(proposed), probeClock, timers);
    };
  }

  // Shows the setup screen as the initial route of a real navigator. The language is set before
  // the view is built, and the default window is wide; the narrow layout test passes its own
  // width.
  void mount(const std::string& language = "en", int width = 900, int height = 760) {
    root_ = std::make_unique<ui::AppRoot>(key_);
    root_->localeScope().setLocale(language);
    ui::RouteTable table;
    table.add("/setup", [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<FirstRunSetupView>(root_->localeScope(),
                                                 ui::FirstRunSetupServices{
                                                     .key = key_,
                                                     .settings = *settings,
                                                     .albums = *albumsState,
                                                     .auth = nullptr,
                                                     .pickFolder = [this] { return pickers.pickFolder(); },
                                                     .probeFolders = probe(),
                                                 });
    });
    // Plain pages for the places the app could go on to. With several of them registered, a wrong
    // destination shows up as a wrong name in names().
    for (const char* name : {"/", "/home", "/verify-email"}) {
      table.add(name, [name](ui::Route&) { return makePage(name); });
    }
    nav().setRoutes(table);
    nav().setInitialRoute(*table.resolve("/setup", {}));
    show(*root_, width, height);
    waitForFrame();
  }

  // Null once the setup screen is no longer the top route, so the tests dereference it while they
  // expect the screen to be up.
  FirstRunSetupView* view() {
    const ui::Route* top = nav().top();
    return top == nullptr ? nullptr : dynamic_cast<FirstRunSetupView*>(top->view());
  }

  // A widget can exist in the tree and still be hidden, as the form not in use may be, so being
  // found is not enough: it must also be mapped.
  bool shown(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped();
  }
  // is_sensitive() takes the ancestors into account, so a button in a disabled container counts as
  // disabled too.
  bool enabled(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_sensitive();
  }
  bool marked(const std::string& name) {
    auto* card = findAs<ui::SelectableOptionCard>(name);
    return card != nullptr && card->selected();
  }
  // A missing or hidden label gives a marker text, so a comparison fails with a readable message
  // and stale text in a hidden label cannot pass.
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label != nullptr && label->get_mapped() ? label->get_text().raw() : std::string("<not shown>");
  }

  // Waits until the widget can be clicked, then one more frame so that its position is settled. A
  // failed assertion returns from this helper alone, not from the calling test.
  void press(const std::string& name) {
    ASSERT_TRUE(pumpUntil([&] { return shown(name) && enabled(name); })) << name;
    waitForFrame();
    click(*find(name));
  }

  // Returns the names of the whole stack and not just the top one, so that comparing with a single
  // "/" also proves that the setup screen was not left underneath.
  Names names() {
    Names out;
    for (const ui::Route* route : nav().stack()) out.push_back(route->name());
    return out;
  }

  // The existing-folders form, once the real probe found the folders.
  void mountWithPhotoFolders() {
    // Two folders, so the form announces a count of 2. They have to exist before mount(), because
    // the probe starts with the view. The long timeout allows for the real probe, which goes
    // through the disk.
    addPhotoFolder("Holiday");
    addPhotoFolder("Garden");
    build();
    mount();
    ASSERT_TRUE(pumpUntil([&] { return shown("firstRunSetupExistingFoldersForm"); }, 8000ms));
  }

  const AppLocalizations& english() { return lookupAppLocalizations("en"); }

  fs::path home;
  fs::path pictures;
  std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
  SystemClock clock;
  std::shared_ptr<const Clock> probeClock = std::make_shared<SystemClock>();
  GLibTimers timers;
  // Declared before the opener that is built on it, and so destroyed after it. The albums state
  // likewise follows the repositories it is given.
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  std::unique_ptr<SettingsProvider> settings;
  std::unique_ptr<AlbumRepository> albums;
  std::unique_ptr<TagRepository> tags;
  std::unique_ptr<AlbumsProvider> albumsState;
  FakePickers pickers;
  int probes = 0;
  std::string probed;
  // Null for the real probe. Shared with the waiting coroutine, so either side may go first.
  std::shared_ptr<HeldProbe> held;
};

// A stored folder wins over detection: although a photo folder lies next to the suggested one, the
// probe counter stays at 0 and the plain form shows the stored path.
TEST_F(FirstRunSetupTest, AConfiguredFolderIsSuggestedWithoutAProbeAndKept) {
  const std::string configured = (home / "Photos").string();
  addPhotoFolder("Holiday");  // would be found, were there a probe
  build({{"settings.default_albums_folder_path", configured}});
  mount();
  EXPECT_EQ(view()->probeState(), FirstRunSetupView::ProbeState::done);
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(shown("firstRunSetupPlainForm"));
  EXPECT_FALSE(shown("firstRunSetupExistingFoldersForm"));
  EXPECT_EQ(text("firstRunSetupFolderLabel"), english().firstRunSetupDefaultFolderLabel());
  EXPECT_EQ(text("firstRunSetupFolderPath"), configured);
  EXPECT_FALSE(shown("firstRunSetupCheckingFolders"));

  press("firstRunSetupUseFolderAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_EQ(settings->defaultAlbumsFolderPath(), configured);
  EXPECT_TRUE(settings->librarySetupCompleted());
  // Checks the store as well as the provider, since a value kept in memory alone would be lost at
  // the next start.
  EXPECT_EQ(store->get("settings.library_setup_completed"), PreferenceValue(true));
}

TEST_F(FirstRunSetupTest, UseThisFolderWaitsForTheProbeOnly) {
  held = std::make_shared<HeldProbe>();
  build();
  mount();
  // The probe is given the proposed library folder itself, not the pictures folder around it.
  EXPECT_EQ(probed, suggested());
  EXPECT_EQ(view()->probeState(), FirstRunSetupView::ProbeState::running);
  EXPECT_TRUE(shown("firstRunSetupCheckingFolders"));
  EXPECT_EQ(text("firstRunSetupCheckingFoldersText"), english().firstRunSetupCheckingFolders());
  EXPECT_EQ(text("firstRunSetupFolderPath"), suggested());
  // Using the suggested folder has to wait, because the probe may still replace this form with the
  // question about existing folders. Choosing another folder doesn't depend on that result and
  // stays possible.
  EXPECT_FALSE(enabled("firstRunSetupUseFolderAction"));
  EXPECT_TRUE(enabled("firstRunSetupChooseFolderAction"));
  expectCleanLayout();

  // A picked folder may be used before the probe is back.
  const std::string picked = (home / "Elsewhere").string();
  pickers.answerFolder(picked);
  press("firstRunSetupChooseFolderAction");
  ASSERT_TRUE(pumpUntil([&] { return text("firstRunSetupFolderPath") == picked; }));
  EXPECT_EQ(text("firstRunSetupFolderLabel"), english().firstRunSetupChosenFolderLabel());
  EXPECT_TRUE(enabled("firstRunSetupUseFolderAction"));

  // Nothing found: the plain form stays, without the spinner line.
  held->release();
  ASSERT_TRUE(pumpUntil([&] { return view()->probeState() == FirstRunSetupView::ProbeState::done; }));
  EXPECT_FALSE(shown("firstRunSetupCheckingFolders"));
  EXPECT_TRUE(shown("firstRunSetupPlainForm"));
  // Picking a folder did not start a second probe.
  EXPECT_EQ(probes, 1);
  press("firstRunSetupUseFolderAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_EQ(settings->defaultAlbumsFolderPath(), picked);
}

// One way through the existing-folders form. For example, tapping the existing folders and then
// picking "Picked" must store home/Picked, so the later answer wins over the earlier one.
struct ChoiceCase {
  const char* name;
  const char* card;            // tapped first
  bool pickAfter;              // then a folder is picked
  const char* expectedFolder;  // below home; none: the setting stays unset
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstRunSetupChoiceTest : public FirstRunSetupTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FirstRunSetupChoiceTest, PhotoFoldersBesideTheSuggestedOneAskWhatBecomesTheLibrary) {
  const ChoiceCase& each = GetParam();
  mountWithPhotoFolders();
  // An assertion that fails inside the helper ends just the helper, so the test has to stop itself
  // before it works on a form that never appeared.
  if (HasFatalFailure()) return;
  EXPECT_EQ(text("firstRunSetupExistingFoldersFound"),
            english().firstRunSetupExistingFoldersFound(2, pictures.string()));
  EXPECT_EQ(text("firstRunSetupExistingFoldersQuestion"), english().firstRunSetupExistingFoldersQuestion());
  EXPECT_FALSE(marked("firstRunSetupUseExistingFolders"));
  EXPECT_FALSE(marked("firstRunSetupStartNewLibrary"));
  EXPECT_FALSE(enabled("firstRunSetupExistingFoldersConfirmAction")) << "nothing chosen yet";
  EXPECT_FALSE(shown("firstRunSetupChosenFolderBox"));

  press(each.card);
  ASSERT_TRUE(pumpUntil([&] { return marked(each.card); }));
  EXPECT_TRUE(enabled("firstRunSetupExistingFoldersConfirmAction"));
  if (each.pickAfter) {
    // The padding checks that the screen trims a picked path before it shows and stores it.
    pickers.answerFolder("  " + (home / "Picked").string() + "  ");
    press("firstRunSetupChooseFolderExistingAction");
    ASSERT_TRUE(pumpUntil([&] { return shown("firstRunSetupChosenFolderBox"); }));
    EXPECT_EQ(text("firstRunSetupChosenFolderLabel"), english().firstRunSetupChosenFolderLabel());
    EXPECT_EQ(text("firstRunSetupChosenFolderPath"), (home / "Picked").string()) << "trimmed";
    // A picked folder is a third answer beside the two cards, so it clears the earlier choice
    // while confirming stays possible.
    EXPECT_FALSE(marked("firstRunSetupUseExistingFolders"));
    EXPECT_FALSE(marked("firstRunSetupStartNewLibrary"));
    EXPECT_TRUE(enabled("firstRunSetupExistingFoldersConfirmAction"));
  }
  // Nothing is stored before the user confirms.
  EXPECT_FALSE(store->get("settings.library_setup_completed").has_value());
  EXPECT_FALSE(store->get("settings.default_albums_folder_path").has_value());

  press("firstRunSetupExistingFoldersConfirmAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_TRUE(settings->librarySetupCompleted());
  // Starting a new library completes the setup without storing a path: the setting stays unset,
  // and the platform's default folder goes on applying.
  if (each.expectedFolder != nullptr) {
    EXPECT_EQ(settings->defaultAlbumsFolderPath(), (home / each.expectedFolder).string());
  } else {
    EXPECT_FALSE(store->get("settings.default_albums_folder_path").has_value());
  }
  // The albums were loaded before the screen made way; over the pictures
  // folder, its two folders are the library.
  EXPECT_FALSE(albumsState->loading());
  // Converted to std::string because comparing two character pointers would compare addresses and
  // not text.
  if (each.expectedFolder != nullptr && std::string(each.expectedFolder) == "Pictures") {
    std::vector<std::string> titles;
    for (const Album& album : albumsState->albums()) titles.push_back(album.title);
    // Sorted because the order in which the albums are listed is not what this test is about.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Garden", "Holiday"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, FirstRunSetupChoiceTest,
    ::testing::Values(ChoiceCase{"UseTheExistingFolders", "firstRunSetupUseExistingFolders", false, "Pictures"},
                      ChoiceCase{"StartANewLibrary", "firstRunSetupStartNewLibrary", false, nullptr},
                      ChoiceCase{"APickAfterAChoice", "firstRunSetupUseExistingFolders", true, "Picked"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(FirstRunSetupTest, ACancelledOrBlankPickChangesNothing) {
  mountWithPhotoFolders();
  press("firstRunSetupStartNewLibrary");
  ASSERT_TRUE(pumpUntil([&] { return marked("firstRunSetupStartNewLibrary"); }));
  // An empty PickedPath stands for a cancelled dialog, for which no answer is queued; the second
  // value is a path of nothing but spaces. Both must leave the earlier choice in place.
  for (const PickedPath& answer : {PickedPath(), PickedPath("   ")}) {
    SCOPED_TRACE(answer ? "blank" : "cancelled");
    if (answer) pickers.answerFolder(answer);
    // Taken before the press, so that the wait below ends after exactly one more picker call and
    // with the view no longer busy. Without it the checks for "no change" could pass before the
    // pick had come back.
    const std::size_t calls = pickers.calls().size();
    press("firstRunSetupChooseFolderExistingAction");
    ASSERT_TRUE(pumpUntil([&] { return pickers.calls().size() == calls + 1 && !view()->busy(); }));
    EXPECT_TRUE(marked("firstRunSetupStartNewLibrary"));
    EXPECT_FALSE(shown("firstRunSetupChosenFolderBox"));
    EXPECT_TRUE(enabled("firstRunSetupExistingFoldersConfirmAction"));
  }
  // Covers the whole test: neither tapping a card nor the two picks wrote to the store.
  EXPECT_EQ(store->writes(), 0);
}

// The settings write fails: the user stays with every button back and is
// told that it did not work.
TEST_F(FirstRunSetupTest, AFailingSettingsWriteKeepsTheScreenAndSaysSo) {
  mountWithPhotoFolders();
  press("firstRunSetupUseExistingFolders");
  // Switched on after the form is up, so that confirming is the step that meets the failure.
  store->setWrites(MemoryPreferencesStore::Writes::throwError);
  press("firstRunSetupExistingFoldersConfirmAction");
  ASSERT_TRUE(pumpUntil([&] { return root_->messages().current() != nullptr; }));
  EXPECT_EQ(root_->messages().current()->text, english().storageOperationFailedMessage());
  EXPECT_EQ(names(), Names{"/setup"});
  EXPECT_FALSE(view()->busy());
  EXPECT_TRUE(enabled("firstRunSetupExistingFoldersConfirmAction"));
  EXPECT_TRUE(marked("firstRunSetupUseExistingFolders"));
  // The provider must not report the setup as completed when the store refused it.
  EXPECT_FALSE(settings->librarySetupCompleted());

  // Once writes work again, the same answer goes through.
  store->setWrites(MemoryPreferencesStore::Writes::succeed);
  press("firstRunSetupExistingFoldersConfirmAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_EQ(settings->defaultAlbumsFolderPath(), pictures.string());
}

// No probe answer arrives after the screen is gone, and none changes it.
TEST_F(FirstRunSetupTest, AProbeThatEndsAfterTheScreenLeftChangesNothing) {
  held = std::make_shared<HeldProbe>();
  // A find of 3 folders, invented and not on disk. Were it applied, it would call for the
  // existing-folders form, so a late answer would have something to change.
  held->answer = ExistingPhotoFolders{pictures.string(), 3};
  const std::string configured = (home / "Photos").string();
  build();
  mount();
  pickers.answerFolder(configured);
  // Picking a folder is the way to leave while the probe is still held, since the suggested one
  // can't be confirmed before the probe is back.
  press("firstRunSetupChooseFolderAction");
  ASSERT_TRUE(pumpUntil([&] { return enabled("firstRunSetupUseFolderAction"); }));
  press("firstRunSetupUseFolderAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  // Leaving the route stack is not the same as being destroyed, so the test also waits for the
  // widget itself to disappear.
  ASSERT_TRUE(pumpUntil([&] { return find("FirstRunSetupView") == nullptr; }));
  // The probe still under way went with the screen.
  EXPECT_TRUE(pumpUntil([&] { return !held->waiting; }));
  held->release();
  // Gives the main loop time to run whatever the release might have set off, so that the checks
  // after it mean something.
  pumpFor(50ms);
  EXPECT_EQ(names(), Names{"/"});
  EXPECT_EQ(settings->defaultAlbumsFolderPath(), configured);
}

class FirstRunSetupLookTest : public FirstRunSetupTest, public ::testing::WithParamInterface<Look> {};

TEST_P(FirstRunSetupLookTest, BothFormsLayOutCleanly) {
  ThemedLook look(GetParam().theme());
  const std::string label = ::testing::PrintToString(GetParam());
  // One folder this time, so the snapshots show the text for a single find, where the choice tests
  // cover two.
  addPhotoFolder("Holiday");
  build();
  mount(GetParam().language);
  ASSERT_TRUE(pumpUntil([&] { return shown("firstRunSetupExistingFoldersForm"); }, 8000ms));
  press("firstRunSetupUseExistingFolders");
  ASSERT_TRUE(pumpUntil([&] { return marked("firstRunSetupUseExistingFolders"); }));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "first-run-setup-existing-" + label);

  // The name is long on purpose, so that the path needs more than one line and the box has to grow
  // without overlapping its neighbours.
  pickers.answerFolder((home / "A folder with a rather long name to see how the path wraps in the box").string());
  press("firstRunSetupChooseFolderExistingAction");
  ASSERT_TRUE(pumpUntil([&] { return shown("firstRunSetupChosenFolderBox"); }));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "first-run-setup-picked-" + label);
}

// The plain form while the probe runs, in a narrow window: the buttons
// wrap below each other.
TEST_P(FirstRunSetupLookTest, ThePlainFormLaysOutCleanlyWhenNarrow) {
  ThemedLook look(GetParam().theme());
  // Holding the probe keeps the progress line on screen for the layout check and the snapshot.
  // TearDown() releases it afterwards.
  held = std::make_shared<HeldProbe>();
  build();
  mount(GetParam().language, 480, 760);
  ASSERT_TRUE(pumpUntil([&] { return shown("firstRunSetupCheckingFolders"); }));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "first-run-setup-plain-" + ::testing::PrintToString(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Looks, FirstRunSetupLookTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
