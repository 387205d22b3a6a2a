// The duplicates screen over the real library in a temporary folder: three
// byte-identical copies in two albums (the favourite is kept), a file link in
// one album to the kept photo of the other, and photos of their own. The
// search runs over the real files; removal goes through the library's
// private trash, after a last look that neither copy nor keeper changed.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "services/intelligence/perceptual_hash_source_io.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "ui/screens/cleanup/cleanup_content.hpp"
#include "ui/screens/cleanup/cleanup_review_content.hpp"
#include "ui/screens/cleanup/duplicates_content.hpp"
#include "ui/screens/cleanup/similar_media_group_card.hpp"
#include "ui/screens/screen_route_fixture.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A JPEG of the given size and colour; its bytes.
std::string jpegBytes(int width, int height, guint32 rgba) {
  // The picture has no alpha channel, so the last byte of the colour has no effect on the result.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The null after the error argument ends the list of encoder options; none are set, so the
  // quality is the encoder's default.
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, nullptr);
  // Released before the result is looked at, so that the throwing path gives it up too.
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error(error ? error->message : "jpeg not made");
  // The length is passed along because JPEG data holds zero bytes, at which a plain C string would
  // end.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// A picture with something in it (diagonal bands and a block), as JPEG of
// the given quality; flat pictures hash alike whatever they show.
std::string patternJpeg(int quality) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 240);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded beyond 320 * 3 = 960 bytes, so each row is found by the stride and not by
  // the width.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      // Stripes 40 wide along the diagonal: x + y from 0 to 39 gives 0 and is light, 40 to 79
      // gives 1 and is dark, and so on.
      const bool band = ((x + y) / 40) % 2 == 0;
      const bool block = x > 200 && x < 290 && y > 40 && y < 120;
      p[0] = block ? 240 : band ? 200 : 30;
      p[1] = block ? 40 : band ? 180 : 60;
      // Outside the block, blue climbs from 0 at the left edge to 319 * 255 / 320 = 254 at the
      // right, so no two stretches of a band are quite the same.
      p[2] = block ? 40 : static_cast<guchar>(x * 255 / 320);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const std::string q = std::to_string(quality);
  // Encoder options go in as pairs of strings closed by a null, hence the number as text. Two
  // qualities give different bytes for the same picture, which an exact search must not join and a
  // look-alike search must.
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", q.c_str(), nullptr);
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error("jpeg not made");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Holds the library, the search and the screen together. A test may set wrapSearch, then mounts
// the screen, drives it by widget names and checks both the screen's state and the files on disk.
class DuplicatesScreenTest : public ScreenRouteTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    // These bytes go into three files in two albums. Tests keep comparing the disk with copyBytes
    // to show that the survivors are unchanged.
    copyBytes = jpegBytes(40, 30, 0x3366aaff);
    trip = library.albumsFolder() + "/Trip";
    home = library.albumsFolder() + "/Home";
    write(trip + "/IMG_20260612_101500.jpg", copyBytes);
    write(trip + "/IMG_20260612_101500(1).jpg", copyBytes);
    write(home + "/IMG_20260501_090000.jpg", copyBytes);
    write(trip + "/IMG_20260613_120000.jpg", jpegBytes(64, 48, 0xaa6633ff));
    // Its size and colour are its own, so it joins no group here. The cleanup tests count it as
    // their fourth screenshot.
    write(home + "/Screenshot_20260502-081500.png", jpegBytes(20, 40, 0x22aa44ff));
    // A file link in Trip to the photo of Home that stays.
    fs::create_symlink(home + "/IMG_20260501_090000.jpg", trip + "/linked.jpg");
    // The reload comes first because the favourite is set on an item the library already lists.
    // That favourite decides which of the three copies is kept.
    runUntilComplete(library.albumsState->reload());
    runUntilComplete(library.albumsState->toggleMediaItemFavorite(itemNamed("IMG_20260501_090000.jpg", "Home")));
  }
  void TearDown() override {
    // The order matters: closing the screen ends its demand for pictures, then the decodes under
    // way are waited for, and only then does the base fixture take down what they may still use.
    closeScreen();
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // Loads the media anew each time, so it also finds files written since the last reload. The
  // album is compared too, because a file name alone need not be unique. No match throws, which
  // ends the test instead of handing back an empty item.
  AlbumMediaItem itemNamed(const std::string& name, const std::string& album) {
    for (const auto& item : runUntilComplete(library.albumsState->loadAllMediaFresh())) {
      if (item.fileName == name && library.albumsState->albumTitleForItem(item) == album) return item;
    }
    throw std::runtime_error("no item " + name);
  }

  // wrapSearch is read when the screen is built, so a test has to set it before calling this;
  // setting it later changes nothing. The back action only counts, which lets tests check it
  // without leaving the route.
  ui::DuplicatesContent& mountDuplicates() {
    screen_ = &mountScreen<ui::DuplicatesContent>("/duplicates", [this] {
      // The fourth argument, which hashes pictures for the look-alike search, is empty here. The
      // look-alike test brings its own through wrapSearch.
      auto search = ui::similarSearchOver(files, library.hashes, {}, {}, 2);
      if (wrapSearch) search = wrapSearch(std::move(search));
      auto screen =
          std::make_unique<ui::DuplicatesContent>(ui::DuplicatesContentServices{.albums = *library.albumsState,
                                                                                .search = std::move(search),
                                                                                .images = {thumbnails, decoded},
                                                                                .scope = root_->localeScope(),
                                                                                .key = key_},
                                                  [this] { ++backs; });
      return screen;
    });
    return *screen_;
  }
  void closeScreen() {
    ScreenRouteTest::closeScreen();
    // The pointer leads into the route that was just closed, so it is cleared to keep later code
    // from using it.
    screen_ = nullptr;
  }

  // Runs the exact search and waits for its result.
  void findExact() {
    clickWhenReady("duplicates-exact-start");
    ASSERT_TRUE(pumpUntil([&] { return screen_->stage() == ui::DuplicatesContent::Stage::results; }, 20s));
    waitForFrame();
  }

  // Light and midnight, each in English and German, with a screenshot each.
  void checkLooks(const std::string& label) {
    for (const ThemeLook& palette : kEveryTheme) {
      if (std::string(palette.name) != "light" && std::string(palette.name) != "midnight") continue;
      theme->apply(palette.build());
      for (const char* language : {"en", "de"}) {
        root_->localeScope().setLocale(language);
        waitForFrame();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Later steps compare English text, so the language and theme are put back.
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  // Gives null when no group is shown. With several groups it finds just one of them, so it suits
  // tests with a single group.
  ui::SimilarMediaGroupCard* card() { return findAs<ui::SimilarMediaGroupCard>("group-card"); }

  // The first click only opens the question; files move after the second. It returns before the
  // move is done, so callers wait for a message or for the rows to change.
  void removeSelectedAndConfirm() {
    clickWhenReady("duplicates-delete");
    clickWhenReady("duplicates-confirm-confirm");
  }

  // Empty while no message is shown, which is why tests can wait for it to become non-empty.
  std::string message() {
    const auto* current = root_->messages().current();
    return current ? current->text : std::string();
  }

  // Asks the library and not the screen, so it confirms what was moved independently of what the
  // message claims.
  std::size_t trashCount() { return runUntilComplete(library.albumsState->loadTrash()).size(); }

  std::string copyBytes;
  std::string trip;
  std::string home;
  IoLocalSyncFileAccess files;
  FakeThumbnailCache thumbnails;
  ui::DecodedImageCache decoded{64u << 20};
  // Receives the search over the actual files and returns the one the screen will use. A wrapper
  // may call the inner search, delay its answer or ignore it. Left empty, the search is used as it
  // is.
  std::function<ui::DuplicatesSearchRun(ui::DuplicatesSearchRun)> wrapSearch;
  // Not owned; valid from mounting until closeScreen().
  ui::DuplicatesContent* screen_ = nullptr;
  int backs = 0;
};

TEST_F(DuplicatesScreenTest, ExactSearchKeepsTheFavouriteAndMovesTheCopiesToTheTrash) {
  auto& screen = mountDuplicates();
  checkLooks("duplicates-chooser");
  findExact();

  // One group of three: the favourite in Home stays; the link to it is the
  // same file and is never offered.
  const auto& results = screen.results();
  ASSERT_EQ(results.groupCount, 1);
  const auto keeper = itemNamed("IMG_20260501_090000.jpg", "Home");
  // The rows hold headings as well as groups. With one group, row 0 is its heading and row 1 the
  // group itself.
  const auto& group = *results.rows.at(1).group;
  ASSERT_EQ(group.items.size(), 3u);
  EXPECT_EQ(group.items.front().id, keeper.id);
  auto* card = this->card();
  ASSERT_NE(card, nullptr);
  // The keeper has no tick box at all, so it cannot be chosen for removal from the card.
  EXPECT_EQ(card->tickBoxFor(keeper.id), nullptr);
  for (const auto& item : group.items) EXPECT_NE(item.fileName, "linked.jpg");
  // Counts what removal would free: three equal files less the keeper leave twice the size of one.
  EXPECT_EQ(card->shownBytes(), 2 * static_cast<std::int64_t>(copyBytes.size()));
  EXPECT_EQ(findAs<Gtk::Label>("group-card-copies")->get_text(), "3 copies");
  EXPECT_EQ(findAs<Gtk::Label>("group-card-keeper")->get_text(), "Keeping this one");
  auto* tick = card->tickBoxFor(group.items[1].id);
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->get_accessible()->get_name(), "Remove " + group.items[1].fileName);

  // An exact search: "Select all but the keeper".
  auto* selectAll = find("duplicates-select-all");
  ASSERT_NE(selectAll, nullptr);
  // Nothing is ticked yet, so there is nothing to remove. Further down the same button must become
  // usable once both copies are ticked.
  EXPECT_FALSE(find("duplicates-delete")->get_sensitive());
  checkLooks("duplicates-results");
  EXPECT_FALSE(findAs<Gtk::Label>("group-card-keeper")->get_layout()->is_ellipsized())
      << "the keeper's line shows whole in the narrow tile";
  clickWhenReady("duplicates-select-all");
  ASSERT_TRUE(pumpUntil([&] { return screen.selectedIds().size() == 2; }));
  ASSERT_TRUE(pumpUntil([&] { return find("duplicates-delete") && find("duplicates-delete")->get_sensitive(); }));
  removeSelectedAndConfirm();

  // Waits for the end of the removal as well as for the empty list, so the message and the disk
  // are checked in their final state.
  ASSERT_TRUE(pumpUntil([&] { return screen.results().rows.empty() && !screen.deleting(); }, 20s));
  EXPECT_EQ(message(), "Removed 2 files.");
  EXPECT_NE(find("duplicates-empty"), nullptr);
  EXPECT_FALSE(fs::exists(trip + "/IMG_20260612_101500.jpg"));
  EXPECT_FALSE(fs::exists(trip + "/IMG_20260612_101500(1).jpg"));
  EXPECT_EQ(trashCount(), 2u);
  // The keeper and the link's target are untouched; the link still leads
  // to it.
  EXPECT_EQ(read(home + "/IMG_20260501_090000.jpg"), copyBytes);
  EXPECT_TRUE(fs::is_symlink(trip + "/linked.jpg"));
  EXPECT_EQ(read(trip + "/linked.jpg"), copyBytes);
  // Restorable from the trash.
  for (const auto& trashed : runUntilComplete(library.albumsState->loadTrash())) {
    // Restoring puts each file back where it came from; the bytes are compared at the old path
    // below.
    EXPECT_TRUE(runUntilComplete(library.albumsState->restoreFromTrash(trashed)));
  }
  EXPECT_EQ(read(trip + "/IMG_20260612_101500.jpg"), copyBytes);
}

TEST_F(DuplicatesScreenTest, AKeeperReplacedOnDiskHoldsBackItsGroup) {
  auto& screen = mountDuplicates();
  findExact();
  // The search has to finish before the keeper is replaced, because the point is a change between
  // finding the group and removing from it.
  ASSERT_EQ(screen.results().groupCount, 1);
  clickWhenReady("duplicates-select-all");
  ASSERT_TRUE(pumpUntil([&] { return screen.selectedIds().size() == 2; }));
  // The same bytes, but another file now.
  write(home + "/IMG_20260501_090000.jpg", copyBytes);
  removeSelectedAndConfirm();

  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }, 20s));
  // Both copies rely on the same keeper. Once that file is no longer the one the search saw,
  // neither may go, so nothing at all is moved.
  EXPECT_EQ(message(), "Lumarex could not delete this file right now.");
  EXPECT_TRUE(fs::exists(trip + "/IMG_20260612_101500.jpg"));
  EXPECT_TRUE(fs::exists(trip + "/IMG_20260612_101500(1).jpg"));
  EXPECT_EQ(trashCount(), 0u);
  // The group and its ticks stay.
  EXPECT_EQ(screen.results().groupCount, 1);
  EXPECT_EQ(screen.selectedIds().size(), 2u);
}

TEST_F(DuplicatesScreenTest, ACopyRewrittenMeanwhileStaysWhereItIs) {
  auto& screen = mountDuplicates();
  findExact();
  clickWhenReady("duplicates-select-all");
  ASSERT_TRUE(pumpUntil([&] { return screen.selectedIds().size() == 2; }));
  // Replaced after the ticking, so the screen still believes it holds an identical copy. The added
  // text makes its content its own, and moving it would remove something the keeper does not have.
  write(trip + "/IMG_20260612_101500(1).jpg", copyBytes + "edited");
  removeSelectedAndConfirm();

  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }, 20s));
  // The check works per copy: the untouched one goes and the rewritten one stays, so the message
  // reports one of each.
  EXPECT_EQ(message(), "Removed 1 file. 1 file could not be moved to the trash and was left where it is.");
  EXPECT_FALSE(fs::exists(trip + "/IMG_20260612_101500.jpg"));
  EXPECT_EQ(read(trip + "/IMG_20260612_101500(1).jpg"), copyBytes + "edited");
  EXPECT_EQ(trashCount(), 1u);
  // Left with its keeper and the rewritten copy, still ticked.
  ASSERT_EQ(screen.results().groupCount, 1);
  // Two ticks less the file that went leaves one, so the user can see which copy was held back.
  EXPECT_EQ(screen.selectedIds().size(), 1u);
}

TEST_F(DuplicatesScreenTest, StopShowsWhatWasFoundWithTheStoppedLine) {
  // The search waits for Stop before it answers with what it found.
  wrapSearch = [this](ui::DuplicatesSearchRun inner) -> ui::DuplicatesSearchRun {
    // Three steps stand in for a long search: it finds the actual group, reports progress, then
    // idles until Stop is pressed.
    return [this, inner](
               std::vector<AlbumMediaItem> items, bool lookAlike, IsCancelled isCancelled,
               std::function<void(const SimilarMediaProgress&)> onProgress) -> Task<std::vector<SimilarMediaGroup>> {
      // The inner search runs as an exact one and is told it was never cancelled, so it always
      // ends with its full result before the waiting starts.
      auto found = co_await inner(
          std::move(items), false, [] { return false; }, onProgress);
      // Reports 0 of 40 in the hashing phase, which is what puts the text about looking at
      // pictures on the screen. The test waits for that text before it presses Stop.
      onProgress({SimilarSearchPhase::hashing, 0, 40});
      while (!isCancelled()) co_await delay(library.timers, 10ms);
      (void)lookAlike;
      // Returned as a normal result although the search was cancelled, so the screen has something
      // found so far to show.
      co_return found;
    };
  };
  auto& screen = mountDuplicates();
  clickWhenReady("duplicates-similar-start");
  ASSERT_TRUE(pumpUntil(
      [&] {
        auto* phase = findAs<Gtk::Label>("duplicates-phase");
        return phase && phase->get_text() == "Looking at pictures…";
      },
      20s));
  checkLooks("duplicates-running");
  clickWhenReady("duplicates-stop");
  ASSERT_TRUE(pumpUntil([&] { return screen.stage() == ui::DuplicatesContent::Stage::results; }, 20s));
  // The stage is the same as after a complete search; only this flag and the line below tell the
  // user that the result may be partial.
  EXPECT_TRUE(screen.stopped());
  ASSERT_NE(findAs<Gtk::Label>("duplicates-stopped"), nullptr);
  EXPECT_EQ(findAs<Gtk::Label>("duplicates-stopped")->get_text(), "Stopped. What was found so far is below.");
  EXPECT_EQ(screen.results().groupCount, 1);
}

TEST_F(DuplicatesScreenTest, AFailedSearchReturnsToTheChoiceWithTheFailureMessage) {
  wrapSearch = [](ui::DuplicatesSearchRun) -> ui::DuplicatesSearchRun {
    return [](std::vector<AlbumMediaItem>, bool, IsCancelled,
              std::function<void(const SimilarMediaProgress&)>) -> Task<std::vector<SimilarMediaGroup>> {
      // The co_return after the throw is never reached, but it makes the lambda a coroutine.
      // Without it the exception would leave the call itself instead of arriving through the
      // awaited Task, as a failing search's would.
      throw std::runtime_error("hash store unreadable");
      co_return std::vector<SimilarMediaGroup>{};
    };
  };
  auto& screen = mountDuplicates();
  clickWhenReady("duplicates-exact-start");
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }, 20s));
  // Back at the choice and not at an empty result, which would wrongly say that there are no
  // duplicates.
  EXPECT_EQ(screen.stage(), ui::DuplicatesContent::Stage::choosing);
  EXPECT_EQ(message(), "Lumarex could not complete that storage action right now.");
  clickWhenReady("duplicates-back");
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

TEST_F(DuplicatesScreenTest, LookAlikeSearchShowsTheReencodedPairUnderItsHeading) {
  // The same picture at two qualities: different bytes, so only the comparison of pictures can
  // pair them. They lie in different albums and join the identical copies already there.
  write(trip + "/IMG_20260614_080000.jpg", patternJpeg(95));
  write(home + "/IMG_20260614_080000-1.jpg", patternJpeg(60));
  runUntilComplete(library.albumsState->reload());
  // Unlike the other tests, this one uses the disk cache for thumbnails, since the hashes are
  // computed from those.
  IoLocalImageThumbnailCache cache({.directory = library.supportFolder() + "/image_thumbnails"});
  PerceptualHashSource source(cache, KillableWorker::platform());
  // The hashing runs in a helper program, so the test stops here with a clear reason when it is
  // not found.
  ASSERT_TRUE(KillableWorker::platform().helper()) << "no hashing helper beside the test";
  // The inner search is ignored, as it has no picture hashing. The new one refers to cache and
  // source, which are locals of the test, so the screen must be closed before the test returns.
  wrapSearch = [this, &cache, &source](ui::DuplicatesSearchRun) {
    return ui::similarSearchOver(
        files, library.hashes, {},
        [&source](std::vector<std::string> paths) { return source.hashBatchFromThumbnails(std::move(paths)); },
        cache.profile().level);
  };
  auto& screen = mountDuplicates();
  clickWhenReady("duplicates-similar-start");
  ASSERT_TRUE(pumpUntil([&] { return screen.stage() == ui::DuplicatesContent::Stage::results; }, 60s));
  const auto& results = screen.results();
  ASSERT_TRUE(results.hasHeading(SimilarityKind::nearIdentical));
  ASSERT_TRUE(results.hasHeading(SimilarityKind::identical));
  std::vector<std::string> alike;
  for (const auto& row : results.rows) {
    // Headings have no group, so the pointer is tested before the kind is read.
    if (row.group && row.group->kind == SimilarityKind::nearIdentical) {
      for (const auto& item : row.group->items) alike.push_back(item.fileName);
    }
  }
  EXPECT_THAT(alike, ::testing::UnorderedElementsAre("IMG_20260614_080000.jpg", "IMG_20260614_080000-1.jpg"));
  // Both kinds: "Select the identical copies", which ticks no look-alike.
  clickWhenReady("duplicates-select-all");
  ASSERT_TRUE(pumpUntil([&] { return screen.selectedIds().size() == 2; }));
  // Two ticks could also be the look-alike pair, so the ids are checked against the identical ones
  // and not just counted.
  for (const auto& id : screen.selectedIds()) EXPECT_TRUE(results.identicalIds.contains(id));
  // Closed here and not left to TearDown, because cache and source end with this function. The
  // line after waits until the cache has no queued or running job that could still use them.
  closeScreen();
  EXPECT_TRUE(pumpUntil([&] { return cache.queuedJobs() == 0 && cache.runningJobs() == 0; }));
}

// The card alone: what is kept, what may be ticked and what the heading
// counts.
TEST_F(DuplicatesScreenTest, GroupCardKeepsTheFirstAndTheOtherGroupsKeepersAndTicksTheRest) {
  // Builds an entry without a file behind it: the path leads nowhere, so the card must cope with
  // pictures that cannot be loaded.
  auto item = [](const std::string& id, std::int64_t size, AlbumMediaType type) {
    AlbumMediaItem out;
    out.id = "A::" + id;
    out.albumId = "A";
    out.path = "/nowhere/" + id;
    out.fileName = id;
    out.sizeBytes = size;
    out.type = type;
    return out;
  };
  // The group itself names 200 bytes to free, three files of 100 less its first. The card is also
  // told that the second file is the keeper of another group, so it must show only 100.
  const SimilarMediaGroup group{
      SimilarityKind::identical,
      {item("keep.jpg", 100, AlbumMediaType::image), item("other-keeper.jpg", 100, AlbumMediaType::image),
       item("clip.mp4", 100, AlbumMediaType::video)},
      200};
  std::vector<std::pair<std::string, bool>> toggles;
  // The same card is shown usable and then locked. Its content has to be the same both times; only
  // the tick box's sensitivity differs.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* card = Gtk::make_managed<ui::SimilarMediaGroupCard>(
        root_->localeScope(), ui::LocalImageViewServices{thumbnails, decoded},
        ui::SimilarMediaGroupCardConfig{
            .group = group,
            .selectedIds = {"A::clip.mp4"},
            .enabled = enabled,
            .onToggle = [&](const AlbumMediaItem& it, bool ticked) { toggles.emplace_back(it.id, ticked); },
            .keeperIds = {"A::other-keeper.jpg"},
            .albumTitleFor = [](const AlbumMediaItem& it) { return it.fileName == "clip.mp4" ? "" : "Trip"; }});
    page->pack_start(*card, false, false);
    page->show_all();
    // The build step moves the page out of the local variable, so it can run only once for each
    // push. The card pointer stays usable, because the page that now belongs to the route holds
    // the card.
    pending = nav().push(ui::RouteConfig{
        .name = "/card", .build = [&page](ui::Route&) { return std::unique_ptr<Gtk::Widget>(std::move(page)); }});
    ASSERT_TRUE(pumpUntil([&] { return card->get_mapped(); }));
    waitForFrame();
    // The other group's keeper is shown as kept and its size is not counted.
    EXPECT_EQ(card->shownBytes(), 100);
    EXPECT_EQ(card->tickBoxFor("A::keep.jpg"), nullptr);
    EXPECT_EQ(card->tickBoxFor("A::other-keeper.jpg"), nullptr);
    auto* tick = card->tickBoxFor("A::clip.mp4");
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->get_active());
    EXPECT_EQ(tick->get_sensitive(), enabled);
    // A video has the play mark; a picture has none.
    EXPECT_NE(find("group-card-play", find("group-card-tile:A::clip.mp4")), nullptr);
    EXPECT_EQ(find("group-card-play", find("group-card-tile:A::keep.jpg")), nullptr);
    // No album line where the title is empty; the file name always.
    EXPECT_EQ(find("group-card-album", find("group-card-tile:A::clip.mp4")), nullptr);
    EXPECT_NE(find("group-card-file", find("group-card-tile:A::clip.mp4")), nullptr);
    // Works out to at least 113.9, so a strip that has lost one of its text lines would fall
    // short.
    EXPECT_GE(card->stripHeight(), 72 + 3.9 * 11 - 1);
    if (enabled) {
      // The box starts ticked through selectedIds, so one click must report false for the clip.
      click(*tick);
      ASSERT_TRUE(pumpUntil([&] { return !toggles.empty(); }));
      EXPECT_EQ(toggles.back(), (std::pair<std::string, bool>{"A::clip.mp4", false}));
    }
    // Removes the first card's route, so that the lookups by name in the second pass cannot find
    // the old card.
    nav().removeRoute(*nav().top());
    flush();
  }
  // The list is shared by both passes: one report from the enabled card and none from the disabled
  // one.
  EXPECT_EQ(toggles.size(), 1u);
}

// The cleanup list over the same library plus three screenshots: the
// screenshots card, its review with every item ticked, the move, and the
// list rebuilt without a new search.
class CleanupScreenTest : public DuplicatesScreenTest {
 protected:
  void SetUp() override {
    DuplicatesScreenTest::SetUp();
    const std::string shots = library.albumsFolder() + "/Screenshots";
    // The three differ in width and colour, so they form no group of identical files and the
    // duplicates stay the only one.
    write(shots + "/Screenshot_20260601-101010.png", jpegBytes(30, 60, 0x112233ff));
    write(shots + "/Screenshot_20260602-111111.png", jpegBytes(31, 60, 0x223344ff));
    write(shots + "/Screenshot_20260603-121212.png", jpegBytes(32, 60, 0x334455ff));
    runUntilComplete(library.albumsState->reload());
  }

  // As with the duplicates screen, wrapSearch has to be set before this is called. The review part
  // gets the same library and images, because the list opens the review itself.
  ui::CleanupContent& mountCleanup() {
    cleanup_ = &mountScreen<ui::CleanupContent>("/cleanup", [this] {
      auto search = ui::similarSearchOver(files, library.hashes, {}, {}, 2);
      if (wrapSearch) search = wrapSearch(std::move(search));
      auto screen =
          std::make_unique<ui::CleanupContent>(ui::CleanupContentServices{.review = {.albums = *library.albumsState,
                                                                                     .settings = *settings,
                                                                                     .images = {thumbnails, decoded},
                                                                                     .scope = root_->localeScope(),
                                                                                     .key = key_},
                                                                          .search = std::move(search),
                                                                          .viewCounts = library.viewCounts,
                                                                          .clock = library.clock,
                                                                          .thresholds = {}},
                                               [this] { ++backs; });
      return screen;
    });
    return *cleanup_;
  }

  bool settled(ui::CleanupContent& screen) {
    // Suggestions can be there while the search is still running, so both conditions are needed.
    // It returns false on timeout, and callers assert it.
    return pumpUntil([&] { return screen.suggestions().has_value() && !screen.searching(); }, 20s);
  }

  // Call only after settled() has returned true, because the suggestions are read without a check
  // that they exist.
  bool offers(ui::CleanupContent& screen, CleanupReason reason) {
    for (const auto& s : *screen.suggestions())
      if (s.reason == reason) return true;
    return false;
  }

  FakeSettings settings;
  ui::CleanupContent* cleanup_ = nullptr;
};

TEST_F(CleanupScreenTest, ReviewedScreenshotsMoveAndTheListFollowsWithoutANewSearch) {
  auto& screen = mountCleanup();
  ASSERT_TRUE(settled(screen));
  // The baseline for the last line of the test, where the count must still be 1.
  EXPECT_EQ(screen.searchesStarted(), 1);
  ASSERT_TRUE(offers(screen, CleanupReason::screenshots));
  using E = cleanup::CleanupEntry;
  // No view counting yet: the not-ready card comes last, and never the
  // tidy card.
  EXPECT_EQ(screen.entries().back(), E::notReady);
  checkLooks("cleanup-list");

  clickWhenReady("cleanup-review-action");
  ui::CleanupReviewContent* review = nullptr;
  // The lambda also stores what it finds, so the pointer is set as soon as the wait succeeds.
  ASSERT_TRUE(pumpUntil([&] { return (review = findAs<ui::CleanupReviewContent>("cleanup-review")) != nullptr; }));
  // The three and the one in Home.
  EXPECT_EQ(review->selectedIds().size(), 4u);
  EXPECT_EQ(findAs<Gtk::Button>("cleanup-review-select")->get_label(), "Select none");
  checkLooks("cleanup-review");
  // Taken before the move, so that a reload caused by it can be told from the loads that built the
  // list in the first place.
  const int loadsBefore = screen.loadsDone();
  clickWhenReady("cleanup-review-delete");
  clickWhenReady("cleanup-review-confirm-confirm");
  ASSERT_TRUE(pumpUntil([&] { return message() == "Moved 4 files."; }, 20s));
  EXPECT_TRUE(review->items().empty());
  EXPECT_EQ(findAs<Gtk::Button>("cleanup-review-select")->get_label(), "Select all");
  EXPECT_FALSE(findAs<Gtk::Button>("cleanup-review-select")->get_sensitive());
  EXPECT_EQ(trashCount(), 4u);

  clickWhenReady("cleanup-review-back");
  // Without this wait, settled() would pass at once on the old suggestions, and the check for the
  // missing screenshots card would run too early.
  ASSERT_TRUE(pumpUntil([&] { return screen.loadsDone() > loadsBefore && find("cleanup-review") == nullptr; }));
  ASSERT_TRUE(settled(screen));
  EXPECT_FALSE(offers(screen, CleanupReason::screenshots));
  // The list was rebuilt from a new load while the earlier search result was kept, which spares
  // the user a second long search.
  EXPECT_EQ(screen.searchesStarted(), 1);
}

TEST_F(CleanupScreenTest, AFailingSearchShowsTheFailureNotTheTidyCard) {
  wrapSearch = [](ui::DuplicatesSearchRun) -> ui::DuplicatesSearchRun {
    // Fails through the Task, in the same way as in the duplicates test above.
    return [](std::vector<AlbumMediaItem>, bool, IsCancelled,
              std::function<void(const SimilarMediaProgress&)>) -> Task<std::vector<SimilarMediaGroup>> {
      throw std::runtime_error("hash box unreadable");
      co_return std::vector<SimilarMediaGroup>{};
    };
  };
  auto& screen = mountCleanup();
  // A failed search must still end with suggestions set, or this wait would run into its limit.
  ASSERT_TRUE(settled(screen));
  EXPECT_TRUE(screen.failed());
  ASSERT_NE(findAs<Gtk::Label>("cleanup-failed"), nullptr);
  EXPECT_EQ(findAs<Gtk::Label>("cleanup-failed")->get_text(),
            "Lumarex could not complete that storage action right now.");
  // The card that says everything is tidy would be a false claim when the search never finished.
  EXPECT_EQ(find("cleanup-empty"), nullptr);
  clickWhenReady("cleanup-back");
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

// The review of identical copies kept in another album than their keeper,
// one of them the keeper's own file under another name (a hard link).
TEST_F(CleanupScreenTest, ReviewNeverMovesTheKeepersFileAndLeavesOtherAlbumsCopiesUnticked) {
  // A hard link is a second name for the same file on disk, not a copy of it. Counting it as a
  // duplicate would promise space that removing it cannot free.
  fs::create_hard_link(home + "/IMG_20260501_090000.jpg", trip + "/again.jpg");
  runUntilComplete(library.albumsState->reload());
  const auto keeper = itemNamed("IMG_20260501_090000.jpg", "Home");
  const auto copy = itemNamed("IMG_20260612_101500.jpg", "Trip");
  const auto again = itemNamed("again.jpg", "Trip");
  // Put together by hand, so the review can be tested without depending on what a search would
  // suggest.
  CleanupSuggestion suggestion;
  suggestion.reason = CleanupReason::exactDuplicates;
  suggestion.items = {copy, again, itemNamed("IMG_20260612_101500(1).jpg", "Trip")};
  for (const auto& item : suggestion.items) suggestion.bytes += item.sizeBytes;
  suggestion.keepers = {keeper};
  // The keeper comes first, as in every group here; the other three are what the review offers.
  suggestion.groups = {{SimilarityKind::identical, {keeper, copy, again, suggestion.items[2]}, suggestion.bytes}};
  // Every item is marked for a look first, which is why the review opens with nothing ticked,
  // unlike the screenshots review.
  for (const auto& item : suggestion.items) suggestion.reviewFirstIds.push_back(item.id);

  int changes = 0;
  ui::CleanupReviewContent* review = nullptr;
  ui::RouteConfig config;
  config.name = "/review";
  config.build = [&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<ui::CleanupReviewContent>(
        ui::CleanupReviewServices{.albums = *library.albumsState,
                                  .settings = *settings,
                                  .images = {thumbnails, decoded},
                                  .scope = root_->localeScope(),
                                  .key = key_},
        suggestion, [] {}, [&changes] { ++changes; });
    review = page.get();
    return std::make_unique<ScreenPage>(std::move(page));
  };
  pending = nav().push(std::move(config));
  // The route is pushed directly and not through mountScreen(), so the fixture's flag is set by
  // hand.
  mounted = true;
  ASSERT_TRUE(pumpUntil([&] { return review != nullptr && review->get_mapped(); }));
  // Nothing ticked at first, and the footer says why.
  EXPECT_TRUE(review->selectedIds().empty());
  EXPECT_EQ(findAs<Gtk::Button>("cleanup-review-select")->get_label(), "Select all");
  EXPECT_THAT(findAs<Gtk::Label>("cleanup-review-description")->get_text(),
              ::testing::HasSubstr("Copies kept in a different album"));
  checkLooks("cleanup-review-copies");

  // Two items are ticked, but one is the keeper's file under another name. The question and the
  // message must both speak of one file.
  review->toggle(again);
  review->toggle(copy);
  clickWhenReady("cleanup-review-delete");
  ASSERT_TRUE(pumpUntil([&] { return find("cleanup-review-confirm-body") != nullptr; }));
  // The keeper's own file is not counted.
  EXPECT_EQ(findAs<Gtk::Label>("cleanup-review-confirm-body")->get_text(),
            "1 file goes to the trash, where it stays for 30 days.");
  clickWhenReady("cleanup-review-confirm-confirm");
  ASSERT_TRUE(pumpUntil([&] { return message() == "Moved 1 file."; }, 20s));
  // Reported once for the whole move, which is how the screen that opened the review learns of it.
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fs::exists(copy.path));
  EXPECT_EQ(read(keeper.path), copyBytes);
  EXPECT_EQ(read(again.path), copyBytes);
  // The keeper's file alone is ticked now: nothing to move, no question.
  ASSERT_EQ(review->selectedIds(), std::vector<std::string>{again.id});
  clickWhenReady("cleanup-review-delete");
  // The question must not appear, and there is nothing to wait for in that case, so a few frames
  // give it the chance to show up.
  for (int i = 0; i < 5; ++i) waitForFrame();
  EXPECT_EQ(find("cleanup-review-confirm"), nullptr);
  // Still the one file from the first move, so the second press has moved nothing.
  EXPECT_EQ(trashCount(), 1u);
}

}  // namespace
}  // namespace lumarex::testing
