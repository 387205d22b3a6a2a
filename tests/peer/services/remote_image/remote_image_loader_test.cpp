// Remote images against the loopback service: which addresses are fetched at
// all, what their answers may be, and how a fetch ends early.
#include "services/remote_image/remote_image_loader.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "service/test_service.hpp"
#include "service/test_service_fixture.hpp"
#include "support/picture_routes.hpp"
#include "support/stall_relay.hpp"
#include "support/wait.hpp"
#include "unit/services/remote_image/remote_image_fixtures.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_service::TestService;

constexpr std::uint64_t kThirtyMiB = 30ull * 1024 * 1024;

class RemoteImagePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_service::makeTemporaryFolder("lumarex-remote-image");
    service_ = std::make_unique<TestService>(test_service::TestServiceOptions{dir_});
    testing::addPictureRoute(*service_);
    service_->site().add(
        "GET", "/to-http/{name}", test_service::Access::open, [this](test_service::RouteRequest& call) {
          return test_service::Reply{302, "text/plain", {}, {{"Location", plainUrl(call.params["name"])}}};
        });
    service_->start();
    // Plain http and ftp addresses point here: a connection would show.
    relay_ = std::make_unique<testing::StallRelay>(service_->port());
    http_ = std::make_unique<HttpClient>(endpoint());
    fetcher_ = std::make_unique<RemoteImageFetcher>(*http_, RemoteImagePolicy{.timeout = 1500ms});
    loader_ = std::make_unique<RemoteImageLoader>(*fetcher_);
  }

  void TearDown() override {
    loader_.reset();
    fetcher_.reset();
    http_.reset();
    relay_.reset();
    service_->stop();
    service_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  ServiceEndpoint endpoint() const { return testing::pictureEndpoint(*service_); }
  fs::path pictureFile(const std::string& name) const { return testing::pictureFile(*service_, name); }
  void serve(const std::string& name, const std::string& bytes) { testing::servePicture(*service_, name, bytes); }
  std::string pictureUrl(const std::string& name) const { return testing::pictureUrl(*service_, name); }
  std::string plainUrl(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(relay_->port()) + "/pictures/" + name;
  }

  RemoteImageOutcome load(const std::string& url) { return runUntilComplete(loader_->load(url, 220, 220)); }

  fs::path dir_;
  std::unique_ptr<TestService> service_;
  std::unique_ptr<testing::StallRelay> relay_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<RemoteImageFetcher> fetcher_;
  std::unique_ptr<RemoteImageLoader> loader_;
};

struct AddressCase {
  const char* name;
  std::string (*url)(const RemoteImagePeerTest& test);
  std::optional<RemoteImageFailure> failure;  // none: pixels
  std::size_t requests;                       // the service's log of this case
};

class RemoteImageAddresses : public RemoteImagePeerTest {
 public:
  // Reached from the table's functions.
  using RemoteImagePeerTest::pictureUrl;
  using RemoteImagePeerTest::plainUrl;
  std::string origin() const { return service_->origin(); }
  std::string withCredentials() const {
    return "https://user:secret@" + service_->origin().substr(std::string("https://").size()) + "/pictures/red";
  }
};

std::string pictureOf(const RemoteImagePeerTest& test, const char* name) {
  return static_cast<const RemoteImageAddresses&>(test).pictureUrl(name);
}

const AddressCase kAddressCases[] = {
    {"https_jpeg", [](const auto& t) { return pictureOf(t, "red"); }, std::nullopt, 1},
    {"https_png", [](const auto& t) { return pictureOf(t, "png"); }, std::nullopt, 1},
    {"https_webp", [](const auto& t) { return pictureOf(t, "webp"); }, std::nullopt, 1},
    {"plain_http", [](const auto& t) { return static_cast<const RemoteImageAddresses&>(t).plainUrl("red"); },
     RemoteImageFailure::refusedAddress, 0},
    {"file", [](const auto&) { return std::string("file:///etc/hostname"); }, RemoteImageFailure::refusedAddress, 0},
    {"data",
     [](const auto&) {
       return std::string(
           "data:image/"
           "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg="
           "=");
     },
     RemoteImageFailure::refusedAddress, 0},
    {"ftp",
     [](const auto& t) {
       std::string url = static_cast<const RemoteImageAddresses&>(t).plainUrl("red");
       return "ftp" + url.substr(4);
     },
     RemoteImageFailure::refusedAddress, 0},
    {"https_without_host", [](const auto&) { return std::string("https:///pictures/red"); },
     RemoteImageFailure::refusedAddress, 0},
    {"https_with_credentials",
     [](const auto& t) { return static_cast<const RemoteImageAddresses&>(t).withCredentials(); },
     RemoteImageFailure::refusedAddress, 0},
    // The redirect is not followed: nothing reaches the plain address.
    {"redirect_to_http",
     [](const auto& t) { return static_cast<const RemoteImageAddresses&>(t).origin() + "/to-http/red"; },
     RemoteImageFailure::badStatus, 1},
    {"svg_as_jpeg", [](const auto& t) { return pictureOf(t, "svg"); }, RemoteImageFailure::notAnImage, 1},
    {"tiff_as_jpeg", [](const auto& t) { return pictureOf(t, "tiff"); }, RemoteImageFailure::notAnImage, 1},
    {"missing", [](const auto& t) { return pictureOf(t, "missing"); }, RemoteImageFailure::badStatus, 1},
    {"over_the_pixel_limit", [](const auto& t) { return pictureOf(t, "huge"); }, RemoteImageFailure::tooManyPixels, 1},
};

TEST_F(RemoteImageAddresses, FetchesOnlyHttpsAndDecodesOnlyPictures) {
  serve("red", testing::redJpeg(800, 600));
  serve("png", testing::encoded(testing::plainPicture(300, 300, 230, 20, 20), ".png"));
  serve("webp", testing::encoded(testing::plainPicture(300, 300, 230, 20, 20), ".webp"));
  serve("svg", testing::kSvg);
  serve("tiff", testing::encoded(testing::plainPicture(64, 64, 230, 20, 20), ".tif"));
  serve("huge", testing::jpegClaiming(10000, 10000));
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.name);
    service_->log().clear();
    const RemoteImageOutcome outcome = load(c.url(*this));
    if (c.failure) {
      ASSERT_TRUE(outcome.failure);
      EXPECT_EQ(remoteImageFailureName(*outcome.failure), remoteImageFailureName(*c.failure));
      EXPECT_FALSE(outcome.pixels);
    } else {
      ASSERT_TRUE(outcome.pixels) << remoteImageFailureName(*outcome.failure);
      // Shrunk on load to cover the tile; rounding may add a pixel.
      EXPECT_GE(std::min(outcome.pixels->width, outcome.pixels->height), 220);
      EXPECT_LE(std::min(outcome.pixels->width, outcome.pixels->height), 221);
    }
    const auto entries = service_->log().entries();
    EXPECT_EQ(entries.size(), c.requests);
    for (const auto& entry : entries) EXPECT_FALSE(entry.hasHeader("Authorization"));
  }
  EXPECT_EQ(relay_->accepted(), 0);
}

TEST_F(RemoteImagePeerTest, ABodyOverTwentyMebibytesIsNotReadToItsEnd) {
  serve("big", testing::redJpeg(64, 64));
  fs::resize_file(pictureFile("big"), kThirtyMiB);
  const RemoteImageOutcome outcome = load(pictureUrl("big"));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(*outcome.failure, RemoteImageFailure::tooLarge);
  ASSERT_TRUE(testing::waitFor([&] {
    const auto entries = service_->log().entries();
    return entries.size() == 1 && entries[0].status != 0;
  }));
  EXPECT_LE(service_->log().entries()[0].bytesOut, fetcher_->policy().maxBytes);
}

TEST_F(RemoteImagePeerTest, AStalledBodyTimesOut) {
  serve("stall", testing::redJpeg(800, 600));
  test_service::InjectedFault stall =
      test_service::InjectedFault::of(test_service::FaultKind::parkAfterBytes, "GET", "/pictures/stall");
  stall.afterBytes = 1000;
  service_->faults().add(stall);
  const RemoteImageOutcome outcome = load(pictureUrl("stall"));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(*outcome.failure, RemoteImageFailure::timedOut);
  service_->faults().release();
}

// A tile that goes while its picture is on the way: the exchange ends and
// nothing after the fetch runs, however the answer comes later.
TEST_F(RemoteImagePeerTest, ALoadEndedMidFetchNeverAnswers) {
  serve("slow", testing::redJpeg(800, 600));
  service_->faults().add(test_service::InjectedFault::of(test_service::FaultKind::park, "GET", "/pictures/slow"));
  // The whole time-out of a real fetch: only the stop can end the exchange
  // before the waits below give up.
  RemoteImageFetcher fetcher(*http_);
  RemoteImageLoader loader(fetcher);
  for (const bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stopped" : "destroyed");
    bool answered = false;
    std::stop_source stop;
    auto tile = [](RemoteImageLoader& loader, std::string url, std::stop_token token, bool& answered) -> Task<void> {
      (void)co_await loader.load(std::move(url), 220, 220, token);
      answered = true;
    };
    std::optional<Task<void>> task(tile(loader, pictureUrl("slow"), stop.get_token(), answered));
    task->start();
    ASSERT_TRUE(service_->faults().waitForParked(1, 10s));
    if (byStop) {
      stop.request_stop();
      ASSERT_TRUE(testing::waitFor([&] { return task->done(); }, 5s));
      EXPECT_THROW(task->result(), Cancelled);
    } else {
      task.reset();
    }
    ASSERT_TRUE(testing::waitFor([&] { return http_->runningCount() == 0; }, 5s));
    service_->faults().release();
    ASSERT_TRUE(testing::waitFor([&] { return service_->faults().parkedCount() == 0; }));
    EXPECT_FALSE(answered);
  }
}

}  // namespace
}  // namespace lumarex
