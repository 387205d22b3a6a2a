// The photo book over a real library in a temporary folder, in a real app
// root under Xvfb: real drags, keys and clicks, real decoding.
#include "ui/screens/book/photo_book_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vips/vips8>

#include "fakes/fake_settings.hpp"
#include "support/contrast.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/features/media_actions/media_actions_service.hpp"
#include "ui/screens/book/photo_book_route.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "unit/media/image/image_test_support.hpp"

namespace lumarex::testing {
namespace {

using ui::MediaViewerRouteResult;

std::string colouredJpeg(int width, int height, double r, double g, double b) {
  // new_from_image() keeps the size of the black image and fills it with one constant per band, so
  // three values give a three-band picture of a single colour.
  return encodedImage(vips::VImage::black(width, height).new_from_image(std::vector<double>{r, g, b}), ".jpg");
}

// What the book handed to its openViewer callback: the listing and the place in it. It stays unset
// in the fixture until a viewer is asked for.
struct OpenedViewer {
  std::vector<AlbumMediaItem> items;
  std::size_t index = 0;
};

// Tests build files with album(), show them with open() and read the outcome from pending. The
// window size is left to the derived fixture, which must set it before open() because the page
// layout depends on it.
class PhotoBookTest : public MediaActionsTest {
 protected:
  // An album "Trip" with the given pictures (coloured, in this order) and
  // videos; the listing in name order.
  std::vector<AlbumMediaItem> album(int pictures, int videos) {
    // Page 0 is the red one, which the first test looks for by colour. From the sixth picture on
    // the colours repeat.
    const double colours[][3] = {{200, 40, 40}, {40, 160, 60}, {40, 70, 200}, {220, 180, 30}, {120, 40, 160}};
    for (int i = 0; i < pictures; ++i) {
      const auto* c = colours[i % 5];
      write(library.albumsFolder() + "/Trip/p" + std::to_string(i) + ".jpg", colouredJpeg(600, 400, c[0], c[1], c[2]));
    }
    // The content is plain text and cannot be decoded. The videos matter only as entries of the
    // listing, never as pages.
    for (int i = 0; i < videos; ++i) write(library.albumsFolder() + "/Trip/v" + std::to_string(i) + ".mp4", "video");
    // The files were written behind the library's back, so it has to read the folder again before
    // the album can be found.
    runUntilComplete(library.albumsState->reload());
    for (const Album& a : library.albumsState->albums())
      if (a.title == "Trip") {
        auto items = runUntilComplete(library.albums->loadAlbumMedia(a.id));
        std::sort(items.begin(), items.end(),
                  [](const AlbumMediaItem& x, const AlbumMediaItem& y) { return x.fileName < y.fileName; });
        return items;
      }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty list goes back.
    ADD_FAILURE() << "no album";
    return {};
  }

  // Pushes the book on the navigator; its result lands in `result`.
  void open(std::vector<AlbumMediaItem> items, bool dark = false) {
    // The tone is stored per device class, so it is set for the class of this window's width, and
    // before the push so that the book opens with it.
    if (dark) runUntilComplete(settings->setPhotoBookPageTone(deviceClassForWidth(width), PhotoBookPageTone::dark));
    // Paths are shown as they are, and the viewer is replaced by a recorder that answers with no
    // result, so the book keeps its own listing when the viewer "closes".
    ui::PhotoBookServices services{
        .actions = context(),
        .settings = *settings,
        .images = images,
        .displayPath = [](std::string path) -> Task<std::optional<std::string>> { co_return path; },
        .share = share,
        .noteActivity = {},
        .openViewer = [this](std::string, std::vector<AlbumMediaItem> all, std::size_t index,
                             BookRect) -> Task<std::optional<MediaViewerRouteResult>> {
          opened = OpenedViewer{std::move(all), index};
          co_return std::nullopt;
        },
        .close = {},
    };
    pending.emplace(nav().push(
        ui::createPhotoBookRoute(nav(), root_->localeScope(), std::move(services), "Trip", std::move(items))));
    // GTK gives a widget an allocation of 1 by 1 before its first layout, so a width above 1 shows
    // that the canvas has its actual size. Drags and clicks are computed from that size.
    ASSERT_TRUE(pumpUntil([&] {
      book = findAs<ui::PhotoBookView>("photo-book");
      return book && book->canvas().get_mapped() && book->canvas().get_allocated_width() > 1;
    }));
    waitForFrame();
  }

  // Waits until every shown page has its picture.
  void waitForPictures() {
    const auto& model = book->state().book();
    // On spread zero the left page is -1, the title page. It has no picture to decode and must
    // count as settled for the wait to end.
    const auto [left, right] = model.shownPages(std::nullopt);
    ASSERT_TRUE(
        pumpUntil([&] { return book->canvas().pictureSettled(left) && book->canvas().pictureSettled(right); }, 10s));
    waitForFrame();
  }

  // Both arguments are fractions from 0 up to but not including 1, since 1 would land one past the
  // last pixel. In a snapshot 1280 wide, 0.75 reads column 960.
  Color canvasPixel(double fx, double fy) {
    auto image = snapshot(&book->canvas());
    return pixel(image, static_cast<int>(fx * image->get_width()), static_cast<int>(fy * image->get_height()));
  }

  // Lays the book out in both languages under every theme, then returns to English and the light
  // theme, because callers go on to compare English text or open the book again.
  void checkBookLooks(const std::string& label) {
    for (const char* language : {"en", "de"}) {
      for (const ThemeLook& palette : kEveryTheme) {
        root_->localeScope().setLocale(language);
        theme->apply(palette.build());
        waitForFrame();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        savePng(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  static constexpr int width = 1280;
  static constexpr int height = 800;
  FakeSettings settings;
  ui::DecodedImageCache images{64u << 20};
  ui::MediaActionsService share;
  std::optional<PendingResult> pending;
  std::optional<OpenedViewer> opened;
  // Owned by the route and not by the fixture. It dangles once the route is popped, so after
  // closing, tests read only pending.
  ui::PhotoBookView* book = nullptr;
};

class PhotoBookLandscapeTest : public PhotoBookTest {
 protected:
  // resize() merely asks for the size; the wait makes sure that the root has the full width before
  // a book is laid out in it.
  void SetUp() override {
    MediaActionsTest::SetUp();
    window().set_size_request(width, height);
    window().resize(width, height);
    ASSERT_TRUE(pumpUntil([&] { return root_->get_allocated_width() == width; }));
  }
};

TEST_F(PhotoBookLandscapeTest, SpreadZeroShowsTheTitleAndTheFirstPicture) {
  // Both tones run in one app, so each pass ends by closing the book, putting the tone back to
  // light and deleting the album's folder. Otherwise the next pass would start from leftovers.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    open(album(2, 1), dark);
    waitForPictures();
    const auto& model = book->state().book();
    EXPECT_TRUE(model.spreads());
    EXPECT_EQ(model.shownPages(std::nullopt), std::make_pair(-1, 0));
    // The first picture is red, in the middle of the right page.
    const Color middle = canvasPixel(0.75, 0.45);
    // The source colour is (200, 40, 40). The bounds leave room for JPEG loss and for shading near
    // the fold.
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 100);
    // The paper follows the tone.
    const Color paper = canvasPixel(0.02, 0.5);
    // One comparison serves both tones: light paper must be above 128 and dark paper must not be.
    EXPECT_EQ(paper.red() > 128, !dark);
    // The action bar's icons read on the paper.
    auto* share = find("media-overlay-share");
    ASSERT_NE(share, nullptr);
    // The style gives channels from 0 to 1, while the contrast check takes a Color with channels
    // from 0 to 255. The alpha is set to opaque.
    const Gdk::RGBA ink = share->get_style_context()->get_color(share->get_state_flags());
    const Color icon = Color::fromArgb(255, static_cast<int>(std::lround(ink.get_red() * 255)),
                                       static_cast<int>(std::lround(ink.get_green() * 255)),
                                       static_cast<int>(std::lround(ink.get_blue() * 255)));
    EXPECT_GE(contrastRatio(icon, paper), kIconContrast) << hexColor(icon) << " on " << hexColor(paper);
    auto* subtitle = find("photo_book_top_overlay");
    ASSERT_NE(subtitle, nullptr);
    checkBookLooks(std::string("photo-book-spread0-") + (dark ? "dark" : "light"));
    book->popWithCurrentItems();
    ASSERT_TRUE(pumpUntil([&] { return pending->done(); }));
    runUntilComplete(settings->setPhotoBookPageTone(deviceClassForWidth(width), PhotoBookPageTone::light));
    std::filesystem::remove_all(library.albumsFolder() + "/Trip");
  }
}

TEST_F(PhotoBookLandscapeTest, OnePictureIsASinglePageWhoseSubtitleSaysOneItem) {
  open(album(1, 2));
  waitForPictures();
  EXPECT_FALSE(book->state().book().spreads());
  EXPECT_EQ(book->state().pages().size(), 1u);
  bool found = false;
  // Walks the overlay's widget tree with its own stack. A missing overlay passes both casts as
  // null, so the walk ends with found still false.
  std::vector<Gtk::Widget*> stack{find("photo_book_top_overlay")};
  while (!stack.empty()) {
    Gtk::Widget* w = stack.back();
    stack.pop_back();
    if (auto* label = dynamic_cast<Gtk::Label*>(w); label && label->get_text() == "1 item") found = true;
    if (auto* container = dynamic_cast<Gtk::Container*>(w))
      for (Gtk::Widget* child : container->get_children()) stack.push_back(child);
  }
  EXPECT_TRUE(found);
  // A single page offers five entries, whereas the spread in the slideshow test offers only the
  // two page tones.
  EXPECT_EQ(book->menuEntries().size(), 5u);
  checkBookLooks("photo-book-single");
}

TEST_F(PhotoBookLandscapeTest, ADragFromTheRightEdgeAndTheRightKeyTurnPages) {
  open(album(5, 0));
  waitForPictures();
  auto& canvas = book->canvas();
  const double w = canvas.get_allocated_width();
  const double h = canvas.get_allocated_height();
  // Five pictures make the spreads (-1, 0), (1, 2) and (3, 4). A turn forward from the first
  // therefore leaves pageIndex at 2, the right-hand page, and the next one at 4.
  drag(canvas, w - 20, h / 2, w * 0.3, h / 2, 12);
  // The wait also covers the end of the animation, so the next key meets a book at rest.
  ASSERT_TRUE(pumpUntil([&] { return book->state().book().pageIndex() == 2 && !book->state().motion().turn(); }));
  EXPECT_EQ(book->state().book().spreadIndex(), 1);

  key(GDK_KEY_Right);
  ASSERT_TRUE(pumpUntil([&] { return book->state().book().pageIndex() == 4 && !book->state().motion().turn(); }));
  key(GDK_KEY_Left);
  ASSERT_TRUE(pumpUntil([&] { return book->state().book().pageIndex() == 2 && !book->state().motion().turn(); }));
  // Nothing past the last page.
  key(GDK_KEY_Right);
  ASSERT_TRUE(pumpUntil([&] { return book->state().book().pageIndex() == 4 && !book->state().motion().turn(); }));
  key(GDK_KEY_Right);
  waitForFrame();
  EXPECT_FALSE(book->state().motion().turn());
  EXPECT_EQ(book->state().book().pageIndex(), 4);
}

TEST_F(PhotoBookLandscapeTest, FacesComeAfterTheFirstFrameAndTheTurnShowsACurl) {
  open(album(4, 0));
  waitForPictures();
  book->handleDragStart(height * 0.35);
  // The drag goes 320 pixels to the left, a quarter of the 1280 wide window. Released with 0
  // below, it still completes the turn to page 2.
  book->handleDragUpdate(-width * 0.25, height * 0.35);
  EXPECT_FALSE(book->canvas().facesReady()) << "the leaf lies flat until the next frame";
  ASSERT_TRUE(pumpUntil([&] { return book->canvas().facesReady(); }));
  waitForFrame();
  savePng(snapshot(), "photo-book-turn-in-progress");
  book->handleDragEnd(0);
  ASSERT_TRUE(pumpUntil([&] { return !book->state().motion().turn(); }));
  EXPECT_EQ(book->state().book().pageIndex(), 2);
}

TEST_F(PhotoBookLandscapeTest, ADoubleClickOnAPictureOpensTheViewerOnTheWholeListing) {
  auto items = album(2, 2);                                    // p0, p1, v0, v1: the videos last
  // Puts the videos first so that the two numberings differ: p0 is page 0 of the book but entry 2
  // of the listing, and the viewer needs the latter.
  std::rotate(items.begin(), items.begin() + 2, items.end());  // v0, v1, p0, p1
  open(items);
  waitForPictures();
  auto& canvas = book->canvas();
  const double w = canvas.get_allocated_width();
  const double h = canvas.get_allocated_height();
  // The title page: nothing.
  clickAt(canvas, w * 0.25, h / 2);
  clickAt(canvas, w * 0.25, h / 2);
  // Nothing is expected to happen, so there is no condition to wait for. The short run gives a
  // viewer opened by mistake the time to show up.
  pumpFor(50ms);
  EXPECT_FALSE(opened);
  // The first picture, at its place in the whole listing.
  clickAt(canvas, w * 0.75, h / 2);
  clickAt(canvas, w * 0.75, h / 2);
  ASSERT_TRUE(pumpUntil([&] { return opened.has_value(); }));
  EXPECT_EQ(opened->items.size(), 4u);
  EXPECT_EQ(opened->index, 2u);
  EXPECT_EQ(opened->items[opened->index].fileName, "p0.jpg");
}

TEST_F(PhotoBookLandscapeTest, DeletingTheOnlyPictureClosesWithTheVideos) {
  open(album(1, 2));
  waitForPictures();
  clickWhenReady("media-overlay-menu");
  clickWhenReady("media-overlay-menu-delete");
  clickWhenReady("media-delete-dialog-confirm");
  ASSERT_TRUE(pumpUntil([&] { return pending->done(); }, 10s));
  const auto result = pending->as<MediaViewerRouteResult>();
  ASSERT_TRUE(result);
  // The videos were never pages, yet they are part of the listing the book was given, so they must
  // come back when the last page is gone.
  ASSERT_EQ(result->items().size(), 2u);
  for (const auto& item : result->items()) EXPECT_EQ(item.type, AlbumMediaType::video);
  EXPECT_FALSE(std::filesystem::exists(library.albumsFolder() + "/Trip/p0.jpg"));
}

TEST_F(PhotoBookLandscapeTest, TheSlideshowTurnsAndStopsAtTheLastPage) {
  open(album(3, 0));
  waitForPictures();
  EXPECT_EQ(book->menuEntries(), (std::vector<ui::PhotoBookMenuAction>{ui::PhotoBookMenuAction::lightPages,
                                                                       ui::PhotoBookMenuAction::darkPages}));
  book->toggleSlideshow();
  ASSERT_TRUE(book->slideshowRunning());
  // Three pictures fill two spreads, (-1, 0) and (1, 2), so the first turn already reaches the end
  // and must stop the slideshow by itself.
  time.advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return book->state().book().spreadIndex() == 1 && !book->state().motion().turn(); }));
  EXPECT_FALSE(book->slideshowRunning()) << "nothing is left to turn to";
  book->toggleSlideshow();
  EXPECT_FALSE(book->slideshowRunning()) << "the toggle does nothing on the last page";
}

TEST_F(PhotoBookLandscapeTest, EscapeClosesWithTheListing) {
  const auto items = album(3, 0);
  open(items);
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return pending->done(); }));
  const auto result = pending->as<MediaViewerRouteResult>();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->items().size(), items.size());
  // Compared by position, so the order of the listing has to survive as well as its content.
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(result->items()[i].id, items[i].id);
  EXPECT_FALSE(result->wroteNewFile());
}

}  // namespace
}  // namespace lumarex::testing
