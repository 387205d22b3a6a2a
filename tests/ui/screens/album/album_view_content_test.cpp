// One album's view on a real display over the real library: the scan's lists
// reach the screen batch by batch, a hidden window holds up no album change,
// a reopened album paints its cached listing in its first frame, and the
// error state keeps to its width in every language.
#include "ui/screens/album/album_view_content.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_albums_provider.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "fakes/temp_library.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::testing {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// `count` small JPEG files in a new album folder.
void writeJpegs(const std::string& folder, int count) {
  // Missing parent folders are created too, and a folder that already exists is no error.
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 12);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  // Only this one file is encoded; the rest are byte copies under other names. Even a `count` of 0
  // or 1 leaves this single file behind.
  const std::string first = folder + "/img-0000.jpg";
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", &error, nullptr)) {
    // Released here as well, because the throw below skips the release after the branch.
    g_object_unref(pixbuf);
    throw std::runtime_error(error ? error->message : "jpeg not written");
  }
  g_object_unref(pixbuf);
  for (int i = 1; i < count; ++i) {
    char name[32];
    // Padding to four digits makes the order of the names the order of the numbers, so img-0009
    // comes before img-0010.
    std::snprintf(name, sizeof name, "/img-%04d.jpg", i);
    // Without an overwrite option copy_file throws when the target exists, so a `count` above 1
    // needs a folder not yet filled.
    std::filesystem::copy_file(first, folder + name);
  }
}

class AlbumViewContentTest : public UiTest {
 protected:
  // The base comes first, then the language is pinned to English; the look tests replace it with
  // their own afterwards.
  void SetUp() override {
    UiTest::SetUp();
    scope_.setLocale("en");
  }
  void TearDown() override {
    UiTest::TearDown();
    // The reset cannot be left to the destructors. The derived look fixture's `fake_` is destroyed
    // before the members of this class, so a view still alive by then would outlive the provider
    // it was given.
    view_.reset();
  }

  // Bundles references to the fixture's members, so a view built from it must not outlive the
  // fixture. `albums` may be null, as in the look tests, which run without a change notifier. The
  // language is read at the time of the call, so it must be set before the view is built. The year
  // is a constant, so it does not depend on the day the tests run.
  ui::AlbumViewContentServices services(AlbumListingLibrary& library, ChangeNotifier* albums) {
    return {.library = library,
            .settings = *settings_,
            .albums = albums,
            .browser = {.images = {thumbnails_, decoded_},
                        .localizations = lookupAppLocalizations(scope_.locale()),
                        .dates = {.locale = scope_.locale(), .currentYear = 2026}},
            .scope = scope_};
  }

  // The real library with one album of `count` JPEGs, loaded.
  Album libraryAlbum(int count, const std::string& name = "Holiday") {
    // The files must be on disk before the reload, which is what makes the library pick up the new
    // folder. Albums from earlier calls stay in the library.
    writeJpegs(library_.albumsFolder() + "/" + name, count);
    runUntilComplete(library_.albumsState->reload());
    for (const auto& album : library_.albumsState->albums()) {
      // The folder's name is expected as the album's title. The caller gets a copy, which a later
      // reload cannot invalidate.
      if (album.title == name) return album;
    }
    throw std::runtime_error("album not found");
  }

  FakeSettings settings_;
  ui::LocaleScope scope_;
  FakeThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{64u << 20};
  TempLibrary library_;
  // Bound to the state inside `library_`, so it has to be declared after it.
  AlbumsProviderListingLibrary listing_{*library_.albumsState};
  std::unique_ptr<ui::AlbumViewContent> view_;
};

TEST_F(AlbumViewContentTest, TilesArriveInGrowingBatches) {
  const Album album = libraryAlbum(500);
  view_ = std::make_unique<ui::AlbumViewContent>(services(listing_, library_.albumsState.get()),
                                                 ui::AlbumViewContentInputs{.album = album});
  std::vector<std::size_t> sizes;
  // Connected before the view is shown and the loop is pumped, so that the first list of 40 is not
  // missed.
  sigc::connection connection = view_->model().signal_changed().connect([&] {
    const auto& listing = view_->model().listing();
    // The signal can also fire with no listing yet or with one of unchanged size; only a new size
    // is recorded.
    if (listing && (sizes.empty() || sizes.back() != listing->size())) sizes.push_back(listing->size());
  });
  show(*view_, kWidth, kHeight);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }, 20s));
  // The slot refers to the local `sizes`, while the view lives on until TearDown, so the
  // connection has to end inside the test.
  connection.disconnect();
  // At least two sizes prove that the list grew on screen and did not arrive whole.
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes.front(), 40u);
  // Every list shown is one the scan gave: 40 files, then 64 more each.
  for (std::size_t i = 1; i + 1 < sizes.size(); ++i) EXPECT_EQ((sizes[i] - 40) % 64, 0u) << sizes[i];
  // The last list is left out of the check above because it holds the remainder: 40 + 7 × 64 =
  // 488, and 12 more files make 500.
  EXPECT_EQ(sizes.back(), 500u);
  ASSERT_NE(view_->browser(), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return view_->browser()->grid() != nullptr; }));
  EXPECT_EQ(view_->shownBody(), AlbumViewBody::browser);
}

TEST_F(AlbumViewContentTest, AHiddenWindowHoldsUpNoChangeOfAnotherAlbum) {
  // The second libraryAlbum call reloads the library; this copy still carries the id that the
  // rename below needs.
  const Album other = libraryAlbum(3, "Other");
  const Album album = libraryAlbum(500);
  view_ = std::make_unique<ui::AlbumViewContent>(services(listing_, library_.albumsState.get()),
                                                 ui::AlbumViewContentInputs{.album = album});
  show(*view_, kWidth, kHeight);
  // Waits for the first list only, not for the complete one, so that the window is hidden while
  // the large album may still be loading.
  ASSERT_TRUE(pumpUntil([&] { return view_->model().hasListing(); }, 10s));
  window().iconify();
  flush();
  auto rename = library_.albumsState->renameAlbum(other.id, "Renamed");
  // The task is started by hand and polled, and its result is read only once it is done.
  rename.start();
  ASSERT_TRUE(pumpUntil([&] { return rename.done(); }, 10s));
  EXPECT_EQ(rename.result().title, "Renamed");
  // The listing went on without frames, too.
  EXPECT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }, 20s));
  // The checks just above are EXPECTs, which do not leave the test, so the window is brought back
  // even when one of them fails.
  window().deiconify();
  flush();
}

TEST_F(AlbumViewContentTest, AReopenedAlbumPaintsItsCachedListingInTheFirstFrame) {
  const Album album = libraryAlbum(100);
  view_ = std::make_unique<ui::AlbumViewContent>(services(listing_, library_.albumsState.get()),
                                                 ui::AlbumViewContentInputs{.album = album});
  show(*view_, kWidth, kHeight);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }, 20s));
  // The cache is written after the load completes.
  ASSERT_TRUE(pumpUntil([&] { return view_->model().cachedListing() != nullptr; }));
  // The view is taken out of the window before it is destroyed. Its model goes with it, so
  // whatever the second view shows early must come from the cache.
  window().remove();
  view_.reset();

  // Built but not mounted: the cached preview is read, and the body switches to the browser,
  // before the view has a window.
  view_ = std::make_unique<ui::AlbumViewContent>(services(listing_, library_.albumsState.get()),
                                                 ui::AlbumViewContentInputs{.album = album});
  // The host mounts the view once the preview has been read.
  ASSERT_TRUE(
      pumpUntil([&] { return view_->model().cachedPreviewSettled() && view_->shownBody() == AlbumViewBody::browser; }));
  show(*view_, kWidth, kHeight);
  // Checked straight after showing, with no pumping here in between, so a placeholder in the first
  // frame would still be found.
  EXPECT_EQ(find("album-media-placeholder-grid"), nullptr);
  ASSERT_NE(view_->browser(), nullptr);
  // By now the listing may be the cached one or a longer one from the new scan, so only a lower
  // bound holds.
  EXPECT_GE(view_->model().listing()->size(), 25u);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }, 20s));
}

// The body's states in every language and theme: laid out cleanly, kept as
// screenshots.
class AlbumViewContentLookTest : public AlbumViewContentTest, public ::testing::WithParamInterface<Look> {
 protected:
  // The base sets English, so the look's own language has to be applied after it.
  void SetUp() override {
    AlbumViewContentTest::SetUp();
    scope_.setLocale(GetParam().language);
    look_.emplace(GetParam().theme());
  }
  void TearDown() override {
    AlbumViewContentTest::TearDown();
    // The theme is dropped only after the base has destroyed the view, the reverse of the order in
    // SetUp.
    look_.reset();
  }

  // For the state "error" in German this gives "album_view_error_de_" followed by the theme's
  // name, so no two looks share a screenshot.
  std::string label(const char* state) const {
    return std::string("album_view_") + state + "_" + GetParam().language + "_" + GetParam().themeName;
  }

  std::optional<ThemedLook> look_;
  FakeAlbumsProvider fake_;
};

TEST_P(AlbumViewContentLookTest, ErrorStateWrapsInsideItsWidthAndRetryShowsThePlaceholder) {
  Album album;
  album.id = "a";
  album.title = "A";
  // A known, non-zero item count brings up the placeholder while loading; a count of 0 brings up
  // the spinner, as the next test shows.
  album.itemCount = 300;
  view_ = std::make_unique<ui::AlbumViewContent>(services(fake_, nullptr), ui::AlbumViewContentInputs{.album = album});
  show(*view_, 700, 500);
  EXPECT_EQ(view_->shownBody(), AlbumViewBody::placeholder);
  expectCleanLayout();
  savePng(snapshot(), label("placeholder"));

  // The scan ends with an exception before it has delivered a single item, which leads to the
  // error body.
  fake_.scan("a").finish(std::make_exception_ptr(std::runtime_error("unreadable")));
  ASSERT_TRUE(pumpUntil([&] { return view_->shownBody() == AlbumViewBody::error; }));
  // The sizes measured below are valid only after the new body has been laid out.
  ASSERT_TRUE(waitForFrame());
  Gtk::Widget* panel = find("album-open-failed-panel");
  ASSERT_NE(panel, nullptr);
  // The view is 700 wide, so this limit comes from the panel and not from a lack of room.
  EXPECT_LE(panel->get_allocated_width(), 380);
  Gtk::Widget* title = find("album-open-failed-title");
  Gtk::Widget* text = find("album-open-failed-text");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(text, nullptr);
  // The German description is longer than the panel is wide.
  if (std::string(GetParam().language) == "de") EXPECT_GT(text->get_allocated_height(), title->get_allocated_height());
  expectCleanLayout();
  savePng(snapshot(), label("error"));

  Gtk::Widget* retry = find("album-open-retry");
  ASSERT_NE(retry, nullptr);
  click(*retry);
  ASSERT_TRUE(pumpUntil([&] { return view_->shownBody() == AlbumViewBody::placeholder; }));
  // The second scan is the one that retry started. Nothing finishes it here, so the placeholder
  // stays up.
  EXPECT_EQ(fake_.scanCount("a"), 2u);
}

TEST_P(AlbumViewContentLookTest, BrowserAndEmptyAlbumLayOutCleanly) {
  Album album;
  album.id = "a";
  album.itemCount = 0;
  view_ = std::make_unique<ui::AlbumViewContent>(services(fake_, nullptr), ui::AlbumViewContentInputs{.album = album});
  show(*view_, 700, 500);
  EXPECT_EQ(view_->shownBody(), AlbumViewBody::spinner);
  // Finishing without a push is a valid, empty result: the body becomes the browser, not the
  // error.
  fake_.scan("a").finish();
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }));
  ASSERT_TRUE(pumpUntil([&] { return view_->shownBody() == AlbumViewBody::browser; }));
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  savePng(snapshot(), label("empty"));

  Album other = album;
  other.id = "b";
  other.itemCount = 60;
  // The same view is handed another album, so this also covers the switch away from a finished
  // listing.
  view_->setInputs({.album = other});
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < 60; ++i) {
    AlbumMediaItem item;
    item.albumId = "b";
    item.fileName = "photo-" + std::to_string(i) + ".jpg";
    item.relativePath = item.fileName;
    item.id = albumMediaItemId("b", item.fileName);
    item.path = "/nonexistent/b/" + item.fileName;
    items.push_back(item);
  }
  // The scan of "b" has to be running before items are pushed into it.
  pumpUntil([&] { return fake_.scanCount("b") == 1; });
  fake_.scan("b").push(items);
  fake_.scan("b").finish();
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listingComplete(); }));
  // The browser is tested first because it can be null, and its grid can appear later than the
  // complete listing.
  ASSERT_TRUE(pumpUntil([&] { return view_->browser() && view_->browser()->grid(); }));
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  savePng(snapshot(), label("browser"));
}

// Runs both TEST_P bodies once per look. The TEST_F cases of the base fixture are not repeated.
INSTANTIATE_TEST_SUITE_P(Looks, AlbumViewContentLookTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
