// The viewer's and the book's services built from the app's published
// objects, in a real app root under Xvfb over a real library: the book opens
// the real viewer through them, and the viewer's result reaches the book.
#include "ui/screens/viewer/viewer_route_services.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vips/vips8>

#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "fakes/idle_sync_engine.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "fakes/signed_out_account.hpp"
#include "fakes/unloaded_sharing.hpp"
#include "services/api/owned_api_client.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/screens/book/photo_book_route.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "unit/media/image/image_test_support.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// Runs the photo book and the media viewer on services assembled as the app groups them, over
// three JPEGs written into a library album. SetUp shows the window at a known size, loads the
// album's items in file name order, then builds the desktop, media and account groups and bundles
// them with the library, sync and sharing ones into one AppServices. The test derives the book's
// services from that bundle, opens the viewer from the book by mouse, removes an item there and
// follows the shortened list back through both routes. One decoded image cache serves the media
// area and the UI alike, and TearDown lets it run dry before the base fixture goes.
class ViewerRouteServicesTest : public MediaActionsTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    window().set_size_request(1280, 800);
    window().resize(1280, 800);
    // The new size arrives through the main loop, and the test later works out its click positions
    // from allocated sizes.
    ASSERT_TRUE(pumpUntil([&] { return root_->get_allocated_width() == 1280; }));

    const double colours[][3] = {{200, 40, 40}, {40, 160, 60}, {40, 70, 200}};
    for (int i = 0; i < 3; ++i)
      write(library.albumsFolder() + "/Trip/p" + std::to_string(i) + ".jpg",
            encodedImage(vips::VImage::black(600, 400).new_from_image(
                             std::vector<double>{colours[i][0], colours[i][1], colours[i][2]}),
                         ".jpg"));
    // The pictures were written straight to disk, so the albums state has to read the folders
    // again before it can list Trip.
    runUntilComplete(library.albumsState->reload());
    // Without an album titled Trip, items stays empty and the size check below ends the set-up.
    for (const Album& album : library.albumsState->albums())
      if (album.title == "Trip") items = runUntilComplete(library.albums->loadAlbumMedia(album.id));
    // The test's expectations go by index: after sorting, items[0] is p0.jpg, items[1] is p1.jpg
    // and items[2] is p2.jpg.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    ASSERT_EQ(items.size(), 3u);
    // Pictures are decoded from the files themselves.
    for (const auto& item : items) {
      thumbnails.answerThumbnail(item.path, std::nullopt);
      thumbnails.answerDisplay(item.path, item.path);
    }

    desktop.emplace(DesktopServices{.externalMedia = externalMedia,
                                    .initialExternalFile = noExternalFile,
                                    .settings = *settings,
                                    .windowChrome = chrome,
                                    .initialRouteName = noRouteName,
                                    .timers = time,
                                    .wallpaper = wallpaper,
                                    .exports = exportService});
    // Set before buildMediaArea, which receives the area with this pointer already in it;
    // uiServices is built on the same cache.
    area.decodedImages = &decoded;
    buildMediaArea(area, library.home + "/support", apiClient.http);
    // Comes after buildMediaArea because the three caches are dereferenced here.
    media.emplace(MediaServices{.remoteMediaCache = *area.remoteMediaCache,
                                .mediaPreviewCache = *area.mediaPreviewCache,
                                .profilePhotoCache = *area.profilePhotoCache,
                                .thumbnailCache = thumbnails,
                                .viewerHolds = area.viewerHolds,
                                .videoPlayer = area.videoPlayer,
                                .http = apiClient.http,
                                .clock = area.clock,
                                .mapTileDirectory = library.home + "/map-tiles"});
    account.emplace(signedOut.group());
    // Comes last: it dereferences the desktop, media and account optionals filled above.
    services.emplace(AppServices{.navigatorKey = key_,
                                 .desktop = *desktop,
                                 .library = *library.services,
                                 .intelligence = *library.intelligence,
                                 .media = *media,
                                 .account = *account,
                                 .sync = sync.services,
                                 .sharing = sharing.services,
                                 .neighbours = neighbours.services});
  }
  void TearDown() override {
    // Decodes still under way finish while the window and the library exist.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // Null while no viewer is mounted, so the test also uses it to tell whether the viewer is open
  // or closed.
  ui::MediaViewerContent* viewer() { return findAs<ui::MediaViewerContent>("media-viewer-content"); }

  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  // Declared before uiServices, which is constructed from it and so is destroyed first.
  ui::DecodedImageCache decoded{64u << 20};
  ui::UiServices uiServices{decoded};
  ExternalMediaOpenService externalMedia;
  const std::optional<ExternalMediaOpen> noExternalFile;
  const std::optional<std::string> noRouteName;
  WindowChrome chrome;
  // A desktop that offers no background.
  WallpaperService wallpaper{[]() -> Task<std::optional<nlohmann::json>> { co_return std::nullopt; },
                             WallpaperCopies(library.home + "/support")};
  // The .invalid top-level domain is reserved and never resolves, so no request can reach a real
  // server.
  OwnedApiClient apiClient{ServiceEndpoint("https://api.lumarex.invalid")};
  ApiClientFactory makeOwnApiClient;
  // Nobody signed in.
  SignedOutAccount signedOut{
      apiClient.api, makeOwnApiClient, time, time,
      [store = std::make_shared<MemoryPreferencesStore>()]() -> Task<std::shared_ptr<PreferencesStore>> {
        // The store is made once, when the lambda is created, so every call answers the same one.
        co_return store;
      }};
  IdleSyncEngine sync{library, signedOut.session, *settings, apiClient.api};
  UnloadedSharing sharing{signedOut.session, apiClient};
  MediaArea area;
  NeighbourStandIns neighbours;
  // Optional because these groups can only be built in SetUp. Members are destroyed in reverse
  // order, so services goes before the groups it was built from.
  std::optional<DesktopServices> desktop;
  std::optional<MediaServices> media;
  std::optional<AccountServices> account;
  std::optional<AppServices> services;
  std::vector<AlbumMediaItem> items;
};

TEST_F(ViewerRouteServicesTest, TheBookOpensTheViewerAndTakesItsResult) {
  auto& scope = root_->localeScope();
  // Holds the outcome of the pushed book route, which stays pending until the book itself closes.
  PendingResult book(nav().push(
      ui::createPhotoBookRoute(nav(), scope, ui::photoBookServices(*services, uiServices, scope), "Trip", items)));
  ui::PhotoBookView* view = nullptr;
  ASSERT_TRUE(pumpUntil(
      [&] {
        view = findAs<ui::PhotoBookView>("photo-book");
        // The null check comes first, as the view may not be mounted on early passes. The canvas
        // must also be mapped and its first picture settled before a click can count.
        return view && view->canvas().get_mapped() && view->canvas().pictureSettled(0);
      },
      10s));
  waitForFrame();

  // Spread 0 is the title page and the first picture: a double click on the
  // picture opens the viewer on the whole listing at that item.
  auto& canvas = view->canvas();
  // Three quarters across is the middle of the right-hand page: on a canvas 1280 wide, x is 960.
  clickAt(canvas, canvas.get_allocated_width() * 0.75, canvas.get_allocated_height() / 2.0);
  clickAt(canvas, canvas.get_allocated_width() * 0.75, canvas.get_allocated_height() / 2.0);
  // Waits for the pager's client too, since the current item is read next.
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->pager().hasClient(); }, 10s));
  EXPECT_EQ(viewer()->currentItem().id, items[0].id);
  EXPECT_EQ(viewer()->itemCount(), 3);

  // An item the viewer's actions removed is gone from the book once the
  // viewer closes.
  viewer()->handleItemRemoved(items[0], "");
  // Three items less the removed one leaves items[1] and items[2], in that order.
  ASSERT_EQ(viewer()->itemCount(), 2);
  waitForFrame();
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return viewer() == nullptr; }, 10s));
  // The book is still mounted under the closed viewer, so the earlier view pointer remains usable.
  ASSERT_EQ(view->state().items().size(), 2u);
  EXPECT_EQ(view->state().items()[0].id, items[1].id);
  // The first Escape closed only the viewer; the book's route must still be open.
  EXPECT_FALSE(book.done());

  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return book.done(); }));
  // The book answers with the same result type as the viewer, carrying the list without the
  // removed item.
  const auto result = book.as<ui::MediaViewerRouteResult>();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->items().size(), 2u);
  EXPECT_EQ(result->items()[0].id, items[1].id);
  EXPECT_EQ(result->items()[1].id, items[2].id);
}

}  // namespace
}  // namespace lumarex::testing
