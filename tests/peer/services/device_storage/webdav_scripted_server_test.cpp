// The WebDAV transport against a scripted server for the answers the real
// servers do not give: markers in one large chunk or many small ones,
// refusals with unusual statuses, and a body that never ends.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "core/async.hpp"
#include "services/device_storage/webdav/webdav_exception.hpp"
#include "services/device_storage/webdav/webdav_storage_transport.hpp"

namespace lumarex::testing {
namespace {

class ScriptedDavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One chunk of 10,000 bytes whose id lies far past the first 256.
    server_.Get("/whole/.lumarex-location", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(9000, ' ') + "far-id" + std::string(994, '\n'), "text/plain");
    });
    // Chunks of 100 bytes: three of spaces, then ids that a reader which
    // went on would find.
    server_.Get("/chunks/.lumarex-location", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 100; ++i) {
          const std::string chunk = i < 3 ? std::string(100, ' ') : std::string(100, 'Z');
          if (!sink.write(chunk.data(), chunk.size())) return false;
          ++chunksSent_;
        }
        sink.done();
        return true;
      });
    });
    server_.Get("/fail/.lumarex-location", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server_.Get("/fail/a.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    server_.Delete("/fail/a.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
    // A DELETE answered with a body that never ends.
    server_.Delete("/endless/a.jpg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        const std::string chunk(4096, 'x');
        while (sink.write(chunk.data(), chunk.size())) endlessBytes_ += chunk.size();
        return false;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listenEnded_ = true;
    });
    while (!server_.is_running() && !listenEnded_) std::this_thread::yield();
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }

  std::unique_ptr<WebDavStorageTransport> transport(const std::string& folder) {
    DeviceStorageCredentials credentials(StorageKind::webdav,
                                         "http://127.0.0.1:" + std::to_string(port_) + "/" + folder, "storage",
                                         "scripted-secret", std::nullopt, std::nullopt);
    return std::make_unique<WebDavStorageTransport>(credentials);
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  std::atomic<int> chunksSent_{0};
  std::atomic<std::size_t> endlessBytes_{0};
};

TEST_F(ScriptedDavTest, MarkerInOneLargeChunkIsDecodedWhole) {
  EXPECT_EQ(runUntilComplete(transport("whole")->readLocationId()), "far-id");
}

TEST_F(ScriptedDavTest, MarkerReadingStopsAfterTheChunkPast256Bytes) {
  // The first three chunks (300 bytes) are all that is read: blank, no id.
  EXPECT_EQ(runUntilComplete(transport("chunks")->readLocationId()), std::nullopt);
}

TEST_F(ScriptedDavTest, RefusalsCarryTheirStatus) {
  auto transport = this->transport("fail");
  try {
    runUntilComplete(transport->readLocationId());
    ADD_FAILURE() << "no failure";
  } catch (const WebDavException& failure) {
    EXPECT_STREQ(failure.what(), "WebDavException(500): Could not read the storage location marker.");
    EXPECT_EQ(failure.storageStatus(), 500);
  }
  try {
    runUntilComplete(transport->deleteObject("a.jpg"));
    ADD_FAILURE() << "no failure";
  } catch (const WebDavException& failure) {
    EXPECT_STREQ(failure.what(), "WebDavException(403): Could not delete a file from the storage server.");
  }
  // HEAD answered with 401: not there, no failure.
  EXPECT_FALSE(runUntilComplete(transport->exists("a.jpg")));
}

TEST_F(ScriptedDavTest, EndlessAnswerIsCutAndJudgedByItsStatus) {
  runUntilComplete(transport("endless")->deleteObject("a.jpg"));
  // What the server got out before the connection was dropped: the 1 MiB
  // read, and what the socket buffers took on top.
  EXPECT_LT(endlessBytes_.load(), 16u * 1024 * 1024);
}

}  // namespace
}  // namespace lumarex::testing
