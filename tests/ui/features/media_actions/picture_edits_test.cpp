/*
 * Runs the picture actions from start to finish: a test builds the actions for a named item,
 * starts one as a coroutine, answers its dialog by widget name, then compares the file on disk
 * with what the callbacks reported. The callbacks write into fixture fields, which is the state
 * the edits and the checks share. Those fields accumulate, so a test with several edits in a row
 * clears them in between. The wallpaper tests add a service and a shell script in place of the
 * desktop's settings command. That service has to exist before the actions are built, because its
 * raw pointer is copied into their context.
 */
#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/scale.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "media/image/image_byte_transforms.hpp"
#include "media/library/local_files.hpp"
#include "media/thumbnails/decoded_image_memory.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"
#include "unit/media/image/image_test_support.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using ui::MediaItemActions;

// Counts the request instead of dropping anything, so a test can tell an edit that evicted once
// from one that left the decoded images alone.
class CountingMemory : public DecodedImageMemory {
 public:
  void evictDecodedImages() override { ++evictions; }
  int evictions = 0;
};

// Edits of one picture in a real library: the dialogs answered through real
// input, the library writing the files.
class PictureEditsTest : public MediaActionsTest {
 protected:
  // The file is written before the reload because itemNamed walks the albums of the loaded state.
  // The 400 × 300 size is what the crop and resize numbers below are derived from.
  void SetUp() override {
    MediaActionsTest::SetUp();
    original = encodedImage(400, 300);
    picturePath = write(library.albumsFolder() + "/Trip/pic.jpg", original);
    runUntilComplete(library.albumsState->reload());
  }

  // The first match in album order wins. When nothing matches, the failure is recorded without
  // stopping the test, and the caller goes on with an empty item.
  AlbumMediaItem itemNamed(const std::string& fileName) {
    for (const Album& album : library.albumsState->albums()) {
      for (auto& item : runUntilComplete(library.albums->loadAlbumMedia(album.id)))
        if (item.fileName == fileName) return item;
    }
    ADD_FAILURE() << "no " << fileName;
    return {};
  }

  // The item is a copy taken at the time of the call, so a test that edits again builds new
  // actions. The callbacks capture the fixture, and the context holds plain pointers to its
  // members, so the actions must not outlive it.
  MediaItemActions actionsFor(const std::string& fileName) {
    MediaItemActions actions{.context = context(), .item = itemNamed(fileName)};
    actions.context.decodedImages = &memory;
    actions.context.wallpaper = wallpaper.get();
    actions.onItemChanged = [this](AlbumMediaItem item) { changed.push_back(std::move(item)); };
    actions.onNewFile = [this] { ++newFiles; };
    actions.showMessage = [this](std::string text) { messages.push_back(std::move(text)); };
    return actions;
  }

  // Starts `operation`, lets `answer` work the dialog, and waits for the end.
  void runWith(Task<void> operation, const std::function<void()>& answer) {
    // This flag and the lambda below are used by the running coroutine. Both are declared before
    // the task, so they are destroyed after it.
    bool done = false;
    // The lambda has a name because a coroutine reaches its captures through the lambda object; a
    // temporary would be gone by the time the inner task resumes.
    auto run = [&](Task<void> inner) -> Task<void> {
      co_await std::move(inner);
      done = true;
    };
    Task<void> task = run(std::move(operation));
    task.start();
    answer();
    // A fatal failure here leaves just this helper, not the test that called it, so the checks
    // after runWith still run and report too.
    ASSERT_TRUE(pumpUntil([&] { return done; }, 20s));
  }

  void waitForMapped(const std::string& name) {
    // The widget is looked up again on each poll, since the dialog may not have been built when
    // the wait begins.
    ASSERT_TRUE(pumpUntil([&] { return find(name) && find(name)->get_mapped(); }, 10s)) << name;
    waitForFrame();
  }

  // The real version of the file, as the library reads it.
  LocalFileVersion versionOf(const std::string& path) {
    auto version = platformReadLocalFileVersion(path);
    EXPECT_TRUE(version) << path;
    return version.value_or(LocalFileVersion{});
  }

  // Expects exactly one reported change and one eviction since the counters were last cleared. The
  // fatal size check guards the indexing of changed[0] below it.
  void expectChangedTo(const std::string& path, double aspectRatio) {
    ASSERT_EQ(changed.size(), 1u);
    const LocalFileVersion version = versionOf(path);
    EXPECT_EQ(changed[0].modifiedAt, version.modifiedAt);
    EXPECT_EQ(changed[0].sizeBytes, version.sizeBytes);
    // The size is checked a second time against the file system, independently of the reader that
    // versionOf uses.
    EXPECT_EQ(changed[0].sizeBytes, std::int64_t(fs::file_size(path)));
    EXPECT_DOUBLE_EQ(changed[0].aspectRatio, aspectRatio);
    EXPECT_EQ(memory.evictions, 1);
    EXPECT_EQ(newFiles, 0);
  }

  std::string original;
  std::string picturePath;
  CountingMemory memory;
  // Null in the plain edit tests; the derived wallpaper fixture fills it in its SetUp.
  std::unique_ptr<WallpaperService> wallpaper;
  std::vector<AlbumMediaItem> changed;
  int newFiles = 0;
};

// Applying the untouched frame keeps the full picture. Comparing bytes instead of dimensions also
// catches a needless re-encode, which could leave 400 × 300 intact.
TEST_F(PictureEditsTest, CropOfTheWholePictureWritesAndSaysNothing) {
  auto actions = actionsFor("pic.jpg");
  runWith(actions.crop(), [&] {
    waitForMapped("crop-overlay");
    clickWhenReady("crop-apply");
  });
  EXPECT_EQ(read(picturePath), original);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(newFiles, 0);
  EXPECT_EQ(memory.evictions, 0);
}

// Three edits follow one another on the same path: 400 × 300 is cropped to 300 × 300, that is
// resized to 120 × 120, and a fresh 80 × 40 picture is turned to 40 × 80.
TEST_F(PictureEditsTest, InPlaceEditsReportTheRealNewVersion) {
  // An old modification time, so a made-up "now" could not pass for it.
  fs::last_write_time(picturePath, fs::last_write_time(picturePath) - std::chrono::hours(48));
  {
    auto actions = actionsFor("pic.jpg");
    runWith(actions.crop(), [&] {
      waitForMapped("crop-overlay");
      // This preset gives a square, and the largest square in 400 × 300 is 300 × 300, hence the
      // ratio of 1.0 below.
      clickWhenReady("crop-preset-2");
      clickWhenReady("crop-apply");
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"Cropped to 300 × 300."}));
    EXPECT_EQ(readImageSize(read(picturePath)), (MediaPixelSize{300, 300}));
    expectChangedTo(picturePath, 1.0);
  }
  // Without this reset the next expectChangedTo would find two changes and two evictions.
  changed.clear();
  messages.clear();
  memory.evictions = 0;
  {
    auto actions = actionsFor("pic.jpg");
    runWith(actions.resize(), [&] {
      waitForMapped("resize-width");
      auto* width = findAs<Gtk::Entry>("resize-width");
      // Just the width is entered. The height follows from the kept ratio, so the square picture
      // becomes 120 × 120.
      width->set_text("120");
      clickWhenReady("resize-apply");
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"Resized to 120 × 120."}));
    EXPECT_EQ(readImageSize(read(picturePath)), (MediaPixelSize{120, 120}));
    expectChangedTo(picturePath, 1.0);
  }
  changed.clear();
  messages.clear();
  memory.evictions = 0;
  {
    // A square would look the same size after a quarter turn, so a 2:1 picture replaces it. The
    // turn has to invert the ratio from 2.0 to 0.5.
    write(picturePath, encodedImage(80, 40));
    auto actions = actionsFor("pic.jpg");
    actions.item.aspectRatio = 2.0;
    runWith(actions.rotateOrFlip(), [&] { clickWhenReady("rotate-flip rotateRight"); });
    EXPECT_EQ(messages, (std::vector<std::string>{"Picture turned."}));
    EXPECT_EQ(readImageSize(read(picturePath)), (MediaPixelSize{40, 80}));
    expectChangedTo(picturePath, 0.5);
  }
}

TEST_F(PictureEditsTest, IntoANewImageLeavesTheItemAlone) {
  auto actions = actionsFor("pic.jpg");
  runWith(actions.crop(), [&] {
    waitForMapped("crop-overlay");
    clickWhenReady("crop-preset-2");
    // The same square crop as in place, but sent to a new file: the name pic.jpg is taken, so the
    // result lands in pic_2.jpg.
    clickWhenReady("crop-into-new");
    clickWhenReady("crop-apply");
  });
  EXPECT_EQ(newFiles, 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(read(picturePath), original);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Saved as pic_2.jpg.");
  EXPECT_EQ(readImageSize(read(library.albumsFolder() + "/Trip/pic_2.jpg")), (MediaPixelSize{300, 300}));
}

TEST_F(PictureEditsTest, HeifRotateWritesAJpegBesideIt) {
  const std::string heif = fixture("edit_sideways.heic");
  ASSERT_FALSE(heif.empty());
  const std::string path = write(library.albumsFolder() + "/Trip/IMG.HEIC", heif);
  // The file was added after SetUp had loaded the albums, so they are loaded again before the item
  // is looked up.
  runUntilComplete(library.albumsState->reload());
  auto actions = actionsFor("IMG.HEIC");
  EXPECT_EQ(actions.mustCopyFormat(), "HEIC");
  runWith(actions.rotateOrFlip(), [&] {
    waitForMapped("rotate-flip-into-new");
    // For this format a copy is compulsory, so the choice is shown but cannot be changed.
    EXPECT_FALSE(find("rotate-flip-into-new")->is_sensitive());
    clickWhenReady("rotate-flip rotateLeft");
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"Saved as IMG_2.jpg. Your original is untouched."}));
  EXPECT_EQ(newFiles, 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(read(path), heif);
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/IMG_2.jpg"));
}

TEST_F(PictureEditsTest, AFailedWriteLeavesTheOriginalByteIdentical) {
  auto actions = actionsFor("pic.jpg");
  runWith(actions.resize(), [&] {
    waitForMapped("resize-width");
    // Turned off first so the two entries stay independent. With the 4:3 ratio kept, a width of
    // 10000 would pull the height to 7500; here the request is 10000 × 9000, or 90 million pixels.
    clickWhenReady("resize-keep-aspect");
    findAs<Gtk::Entry>("resize-width")->set_text("10000");
    findAs<Gtk::Entry>("resize-height")->set_text("9000");
    clickWhenReady("resize-apply");
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"This picture is too large to edit on this device."}));
  EXPECT_EQ(read(picturePath), original);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(newFiles, 0);
}

TEST_F(PictureEditsTest, TransformFailureMessageFollowsTheFailure) {
  // An empty exception pointer is accepted and gives the fallback, as does an unreadable picture.
  // Of the cases tried here, just notAllowed has a text of its own.
  EXPECT_EQ(MediaItemActions::transformFailureMessage(context().texts(), {}, "fallback"), "fallback");
  EXPECT_EQ(MediaItemActions::transformFailureMessage(
                context().texts(), std::make_exception_ptr(MediaTransformException(MediaTransformFailure::notAllowed)),
                "fallback"),
            "The app is not allowed to change that file. Try the copy option instead.");
  EXPECT_EQ(MediaItemActions::transformFailureMessage(
                context().texts(), std::make_exception_ptr(MediaTransformException(MediaTransformFailure::unreadable)),
                "fallback"),
            "fallback");
}

// A recording fake "gsettings" first on the PATH of a GNOME desktop.
class WallpaperEditTest : public PictureEditsTest {
 protected:
  void SetUp() override {
    PictureEditsTest::SetUp();
    bin = library.home + "/bin";
    log = library.home + "/calls.log";
    fs::create_directories(bin);
    // The script writes one argument per line, so an argument containing spaces stays whole when
    // read back. Mode 0755 makes it executable.
    files::writeAtomically(bin + "/gsettings",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\nexit 0\n",
                           0755);
    // The script's folder comes first, so a search in PATH order finds it before a system
    // gsettings.
    Environment env{{"PATH", bin + ":/usr/bin:/bin"}, {"XDG_CURRENT_DESKTOP", "GNOME"}};
    wallpaper = std::make_unique<WallpaperService>(
        []() -> Task<std::optional<nlohmann::json>> {
          // The reported screen size is what the finished copy must measure, whatever the size of
          // the source picture.
          co_return nlohmann::json{{"mode", "inAppCrop"}, {"screenWidth", 1920}, {"screenHeight", 1080}};
        },
        WallpaperCopies(library.supportFolder()), [env] { return LinuxWallpaperSetter(env); });
  }

  // A log that does not exist yet yields an empty list, which lets a test poll this until the
  // script has run.
  std::vector<std::string> loggedArguments() {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string bin, log;
};

TEST_F(WallpaperEditTest, SetAsWallpaperAppliesTheFramedCopyAndPrunesTheOlder) {
  write(picturePath, encodedImage(4000, 3000));
  const fs::path folder = wallpaper->copies().folder();
  // An earlier copy, there to be pruned: after the new one is applied the folder must hold a
  // single file.
  write((folder / "older.jpg").string(), "old");
  auto actions = actionsFor("pic.jpg");
  runWith(actions.setAsWallpaper(), [&] {
    waitForMapped("wallpaper-frame");
    auto* slider = findAs<Gtk::Scale>("wallpaper-zoom-slider");
    ASSERT_NE(slider, nullptr);
    slider->set_value(1.8);
    Gtk::Widget* frame = find("wallpaper-frame");
    scroll(*frame, frame->get_allocated_width() / 2.0, frame->get_allocated_height() / 2.0, 1);
    // The scroll arrives as an event, so the test waits until it has lowered the zoom from 1.8
    // before applying.
    ASSERT_TRUE(pumpUntil([&] { return slider->get_value() < 1.8; }));
    clickWhenReady("wallpaper-apply");
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"Wallpaper set."}));
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(folder)) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].parent_path().filename(), "wallpapers");
  EXPECT_EQ(readImageSize(read(copies[0].string())), (MediaPixelSize{1920, 1080}));
  const auto arguments = loggedArguments();
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), wallpaperFileUri(copies[0].string())), arguments.end());
  EXPECT_EQ(read(picturePath).size(), fs::file_size(picturePath));
}

TEST_F(WallpaperEditTest, AnUnappliedCopyIsDeletedAgain) {
  // Replaces the script from SetUp with one that reports failure through its exit status.
  files::writeAtomically(bin + "/gsettings", "#!/bin/sh\nexit 1\n", 0755);
  auto actions = actionsFor("pic.jpg");
  runWith(actions.setAsWallpaper(), [&] { clickWhenReady("wallpaper-apply"); });
  EXPECT_EQ(messages, (std::vector<std::string>{"The wallpaper could not be set."}));
  const fs::path folder = wallpaper->copies().folder();
  // Either outcome counts as cleaned up: the folder was not created, or it was left empty.
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

TEST_F(WallpaperEditTest, TheWallpaperIsSetEvenWhenTheHostClosesMeanwhile) {
  // The desktop takes its time until the host has gone.
  const std::string go = library.home + "/go";
  files::writeAtomically(bin + "/gsettings",
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\nwhile [ ! -e '" +
                             go + "' ]; do sleep 0.01; done\nexit 0\n",
                         0755);
  auto actions = actionsFor("pic.jpg");
  runWith(actions.setAsWallpaper(), [&] {
    clickWhenReady("wallpaper-apply");
    // The script logs before it waits, so a non-empty log proves the call is under way. Revoking
    // the host earlier would test a different moment.
    ASSERT_TRUE(pumpUntil([&] { return !loggedArguments().empty(); }, 10s));
    hostLife.revoke();
    // Created after the revocation, this file lets the script finish. No message may follow, yet
    // the copy stays in the folder because the desktop now uses it.
    files::writeAtomically(go, "", 0644);
  });
  EXPECT_TRUE(messages.empty());
  const fs::path folder = wallpaper->copies().folder();
  ASSERT_TRUE(fs::exists(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace lumarex::testing
