// The remote image widget in a real window against the loopback service:
// its three states, and a widget that goes while its picture is on the way.
#include "ui/widgets/remote_image.hpp"

#include <gtkmm/box.h>

#include <algorithm>
#include <memory>

#include "service/test_service.hpp"
#include "service/test_service_fixture.hpp"
#include "support/picture_routes.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/widgets/component_styles.hpp"
#include "unit/services/remote_image/remote_image_fixtures.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using test_service::FaultKind;
using test_service::InjectedFault;

// Compares with limits instead of an exact red, because JPEG is lossy and the decoded channels may
// differ a little from the source.
bool reddish(Color c) {
  return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// Builds the real chain for each test: a loader on a fetcher, on an HTTP client, on a service with
// its own temporary folder. Only the faults a test adds make an answer late.
class RemoteImageTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir_ = test_service::makeTemporaryFolder("lumarex-remote-image-ui");
    service_ = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{dir_});
    addPictureRoute(*service_);
    service_->start();
    servePicture(*service_, "red", redJpeg(800, 600));
    servePicture(*service_, "svg", kSvg);
    // The client takes its endpoint from the service, so it is made once the service has started.
    http_ = std::make_unique<HttpClient>(pictureEndpoint(*service_));
    fetcher_ = std::make_unique<RemoteImageFetcher>(*http_);
    loader_ = std::make_unique<RemoteImageLoader>(*fetcher_);
  }
  void TearDown() override {
    // Requests still parked by a test are let go before anything is taken down, so that stop()
    // does not meet one that is being held. Then the chain goes in the reverse order of its
    // making, each part before the one it was built on.
    service_->faults().release();
    loader_.reset();
    fetcher_.reset();
    http_.reset();
    service_->stop();
    service_.reset();
    // With an error code remove_all does not throw for a file system error, so a folder that
    // cannot be deleted does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    UiTest::TearDown();
  }

  // Takes a new snapshot on each call, which lets a pumpUntil() condition follow the widget as it
  // is redrawn.
  Color centre(Gtk::Widget& widget) {
    auto image = snapshot(&widget);
    return pixel(image, image->get_width() / 2, image->get_height() / 2);
  }
  Color corner(Gtk::Widget& widget) { return pixel(snapshot(&widget), 4, 4); }

  fs::path dir_;
  std::unique_ptr<test_service::TestService> service_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<RemoteImageFetcher> fetcher_;
  std::unique_ptr<RemoteImageLoader> loader_;
};

TEST_F(RemoteImageTest, ShowsLoadingThenThePictureOrTheBrokenSign) {
  for (const char* themeName : {"light", "midnight"}) {
    SCOPED_TRACE(themeName);
    // Each name in the loop has to be in kEveryTheme, as the iterator found is dereferenced at
    // once.
    const ThemeLook& look = *std::find_if(std::begin(kEveryTheme), std::end(kEveryTheme),
                                          [&](const ThemeLook& l) { return std::string(l.name) == themeName; });
    ThemedLook themed(look.build());
    // Holds back only the answer for the red picture. It is in place before the tiles exist, so
    // that tile stays in its loading state while the other one gets its answer and breaks.
    const int parked = service_->faults().add(InjectedFault::of(FaultKind::park, "GET", "/pictures/red"));
    int broken = 0;
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 8);
    ui::RemoteImage slow(*loader_, pictureUrl(*service_, "red"), {.cornerRadius = 12});
    ui::RemoteImage svg(*loader_, pictureUrl(*service_, "svg"), {.onBroken = [&] { ++broken; }, .cornerRadius = 12});
    for (auto* tile : {&slow, &svg}) {
      tile->set_size_request(160, 160);
      row.pack_start(*tile, Gtk::PACK_SHRINK);
    }
    show(row, 340, 160);
    ASSERT_TRUE(pumpUntil([&] { return svg.state() == ui::RemoteImage::State::broken; }, 10s));
    ASSERT_TRUE(service_->faults().waitForParked(1, 10s));
    EXPECT_EQ(slow.state(), ui::RemoteImage::State::loading);
    EXPECT_EQ(svg.failure(), RemoteImageFailure::notAnImage);
    EXPECT_EQ(broken, 1);
    ASSERT_NE(find("remoteImageSpinner", &slow), nullptr);
    EXPECT_TRUE(find("remoteImageSpinner", &slow)->get_visible());
    EXPECT_TRUE(find("remoteImageBroken", &svg)->get_visible());
    // The broken sign sits on the surface-container colour.
    const Color fill = ui::themeColor(svg, "lumarex_surface_highest");
    // In a tile of 160 by 160 this point is half-way down and 20 pixels in, past the corner radius
    // of 12, so the rounding does not touch it.
    const Color at = pixel(snapshot(&svg), 20, 80);
    EXPECT_NEAR(at.red(), fill.red(), 2);
    EXPECT_NEAR(at.green(), fill.green(), 2);
    EXPECT_NEAR(at.blue(), fill.blue(), 2);
    expectCleanLayout();
    saveScreenshot(snapshot(), std::string("remote_image_loading_broken_") + themeName);

    // The fault goes before the request it holds is released, so it cannot catch another one, and
    // the next theme adds its own.
    service_->faults().remove(parked);
    service_->faults().release(parked);
    ASSERT_TRUE(pumpUntil([&] { return slow.state() == ui::RemoteImage::State::picture; }, 10s));
    // The state can change before the picture has been drawn, so the pixels are waited for
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return reddish(centre(slow)); }));
    EXPECT_FALSE(find("remoteImageSpinner", &slow)->get_visible());
    // Rounded corners: the corner shows what is behind the tile.
    EXPECT_FALSE(reddish(pixel(snapshot(&slow), 1, 1)));
    expectCleanLayout();
    saveScreenshot(snapshot(), std::string("remote_image_picture_broken_") + themeName);
    EXPECT_EQ(broken, 1);
    // The row and its tiles live on the stack of this round, so the window lets go of them before
    // they are destroyed.
    window().remove();
  }
}

// The answer comes after the widget went: no callback, and the exchange
// itself was ended.
TEST_F(RemoteImageTest, AWidgetThatGoesMidFetchHearsNothing) {
  // The SVG is the picture that ends in onBroken in the test above, so a callback that slipped
  // through would raise the count here.
  service_->faults().add(InjectedFault::of(FaultKind::park, "GET", "/pictures/svg"));
  int broken = 0;
  auto tile = std::make_unique<ui::RemoteImage>(*loader_, pictureUrl(*service_, "svg"),
                                                ui::RemoteImage::Options{.onBroken = [&] { ++broken; }});
  tile->set_size_request(160, 160);
  show(*tile, 160, 160);
  // Makes sure the request has reached the service; without this the widget might go before there
  // was anything to abandon.
  ASSERT_TRUE(service_->faults().waitForParked(1, 10s));
  window().remove();
  tile.reset();
  // The service still holds its answer at this point, so the count can only fall to zero because
  // the client side gave up the exchange.
  ASSERT_TRUE(pumpUntil([&] { return http_->runningCount() == 0; }, 10s));
  // Now the late answer is let out and the loop is flushed, which gives a stray callback its
  // chance to run before the count is checked.
  service_->faults().release();
  ASSERT_TRUE(pumpUntil([&] { return service_->faults().parkedCount() == 0; }, 10s));
  flush();
  EXPECT_EQ(broken, 0);
}

}  // namespace
}  // namespace lumarex::testing
