// The profile photo cache against a loopback HTTP server of the test's own.
#include "services/profile_photo/profile_photo_cache.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "support/file_mode.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kLimit = 4'194'304;

class PhotoServer {
 public:
  PhotoServer() {
    server_.Get("/photo.jpg", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.has_header("Authorization")) ++withCredentials;
      res.set_content("photo-bytes", "image/jpeg");
    });
    server_.Get("/other.jpg", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("other-bytes", "image/jpeg");
    });
    server_.Get("/missing.jpg", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.status = 404;
    });
    server_.Get("/exact.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kLimit, 'x'), "image/jpeg");
    });
    // One byte over, sent without a length so only the running count sees it.
    server_.Get("/over.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/jpeg", [](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t total = kLimit + 1;
        if (offset >= total) {
          sink.done();
          return true;
        }
        const std::string chunk(std::min<std::size_t>(65536, total - offset), 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    server_.Get("/slow.jpg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/jpeg", [this](std::size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(50ms);
        return !stopping_ && sink.write("x", 1);
      });
    });
    server_.Get("/to-file",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    // "/hop/N" sends the client N redirects on before the photo.
    server_.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      const int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/photo.jpg" : "/hop/" + std::to_string(left - 1));
    });
    server_.Get("/to-ftp",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/photo.jpg"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listenEnded_ = true;
    });
    // stop() only reaches a server that has begun listening: one that came
    // first would leave the thread in accept() and the join below for ever.
    while (!server_.is_running() && !listenEnded_) std::this_thread::yield();
  }
  ~PhotoServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::atomic<int> requests{0};
  std::atomic<int> withCredentials{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listenEnded_{false};
  std::thread thread_;
};

class ProfilePhotoCacheTest : public ::testing::Test {
 protected:
  ProfilePhotoCacheTest() {
    std::string pattern = (fs::temp_directory_path() / "lumarex-photos-XXXXXX").string();
    support_ = ::mkdtemp(pattern.data());
  }
  ~ProfilePhotoCacheTest() override {
    std::error_code ignored;
    fs::remove_all(support_, ignored);
  }
  IoProfilePhotoCache makeCache(std::chrono::milliseconds timeout = 30s) {
    return IoProfilePhotoCache(support_, http_, time_, {.timeout = timeout, .allowLoopbackHttp = true});
  }
  std::optional<fs::path> resolve(IoProfilePhotoCache& cache, const std::string& url) {
    return runUntilComplete(cache.resolve(url));
  }

  fs::path support_;
  ManualTime time_;
  PhotoServer server_;
  // The app's HTTP client, whose service is elsewhere: the cache never
  // sends it a token.
  HttpClient http_{ServiceEndpoint("https://api.lumarex.invalid")};
};

TEST_F(ProfilePhotoCacheTest, DownloadsOnceIntoAPrivateFolderAndKeepsOnePhoto) {
  auto cache = makeCache();
  const auto first = resolve(cache, server_.url("/photo.jpg"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename(), profilePhotoFileName(server_.url("/photo.jpg")));
  EXPECT_EQ(testing::fileMode(cache.folder()), 0700u);
  EXPECT_EQ(testing::fileMode(*first), 0600u);
  EXPECT_EQ(resolve(cache, server_.url("/photo.jpg")), first);
  EXPECT_EQ(server_.requests, 1);

  const auto second = resolve(cache, server_.url("/other.jpg"));
  ASSERT_TRUE(second);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(cache.cachedPathFor(server_.url("/photo.jpg")), std::nullopt);

  // After a restart the file on disk is found by its name, without a request.
  auto restarted = makeCache();
  EXPECT_EQ(resolve(restarted, server_.url("/other.jpg")), second);
  EXPECT_EQ(server_.requests, 2);

  runUntilComplete(restarted.clear());
  EXPECT_FALSE(fs::exists(restarted.folder()));
  EXPECT_TRUE(resolve(restarted, server_.url("/other.jpg")));
  EXPECT_EQ(server_.requests, 3);
  EXPECT_EQ(resolve(restarted, ""), std::nullopt);
  EXPECT_EQ(server_.withCredentials, 0);
}

TEST_F(ProfilePhotoCacheTest, FollowsAtMostThreeRedirects) {
  auto cache = makeCache();
  // Three redirects reach the photo; four are one too many.
  EXPECT_TRUE(resolve(cache, server_.url("/hop/2")));
  EXPECT_EQ(server_.requests, 4);
  EXPECT_EQ(resolve(cache, server_.url("/hop/3")), std::nullopt);
  EXPECT_EQ(server_.requests, 8);
}

TEST_F(ProfilePhotoCacheTest, TwoCallersShareOneRequest) {
  auto cache = makeCache();
  auto both = [&]() -> Task<std::pair<std::optional<fs::path>, std::optional<fs::path>>> {
    auto a = cache.resolve(server_.url("/photo.jpg"));
    auto b = cache.resolve(server_.url("/photo.jpg"));
    a.start();
    b.start();
    auto second = co_await std::move(b);
    auto first = co_await std::move(a);
    co_return std::pair{first, second};
  };
  const auto [a, b] = runUntilComplete(both());
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(server_.requests, 1);
}

TEST_F(ProfilePhotoCacheTest, FailureWaitsThirtySeconds) {
  auto cache = makeCache();
  EXPECT_EQ(resolve(cache, server_.url("/missing.jpg")), std::nullopt);
  time_.advance(10s);
  EXPECT_EQ(resolve(cache, server_.url("/missing.jpg")), std::nullopt);
  EXPECT_EQ(server_.requests, 1);
  time_.advance(21s);
  EXPECT_EQ(resolve(cache, server_.url("/missing.jpg")), std::nullopt);
  EXPECT_EQ(server_.requests, 2);
}

TEST_F(ProfilePhotoCacheTest, SizeCapTimeOutAndRefusedRedirects) {
  auto cache = makeCache(1500ms);
  const auto exact = resolve(cache, server_.url("/exact.jpg"));
  ASSERT_TRUE(exact);
  EXPECT_EQ(fs::file_size(*exact), kLimit);
  const auto cases = {"/over.jpg", "/slow.jpg", "/to-file", "/to-ftp"};
  for (const char* path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(resolve(cache, server_.url(path)), std::nullopt);
  }
  // Only the kept photo is left: no partial files.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(cache.folder())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{*exact});
}

TEST_F(ProfilePhotoCacheTest, PlainHttpOnlyForLoopbackInTests) {
  IoProfilePhotoCache strict(support_, http_, time_);
  EXPECT_EQ(resolve(strict, server_.url("/photo.jpg")), std::nullopt);
  EXPECT_EQ(resolve(strict, "https://user:secret@127.0.0.1:1/photo.jpg"), std::nullopt);
  EXPECT_EQ(server_.requests, 0);
}

}  // namespace
}  // namespace lumarex
