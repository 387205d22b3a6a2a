// The stall relay between curl and a real server: frozen bytes are held
// and then delivered, a cut ends the stream where it was asked to, a reset
// resets, and a delay holds every chunk.
#include "support/stall_relay.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "servers/storage/apache_dav_peer.hpp"
#include "storage_clients.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Direction = StallRelay::Direction;

class StallRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string content(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) content[i] = static_cast<char>(i * 7);
    std::ofstream(server_.files() / "video.bin", std::ios::binary) << content;
    std::ofstream(server_.files() / "small.txt", std::ios::binary) << "small";
    server_.folder().handOver();
    content_ = content;
  }
  std::string url(const std::string& name = "video.bin") const {
    return "http://127.0.0.1:" + std::to_string(relay_.port()) + "/" + name;
  }
  HttpAnswer download(const std::vector<std::string>& options = {}, const std::string& name = "video.bin") {
    return curlRequest(client_, options, url(name), server_.user(), server_.password());
  }

  static constexpr std::size_t kSize = 2 * 1024 * 1024;
  ApacheDavPeer server_;
  StallRelay relay_{server_.port()};
  ClientFolder client_;
  std::string content_;
};

TEST_F(StallRelayTest, PassesEverythingUntouched) {
  const auto answer = download();
  EXPECT_EQ(answer.status, 200) << answer.run.output;
  EXPECT_EQ(answer.body, content_);
  EXPECT_EQ(relay_.accepted(), 1);
  EXPECT_GT(relay_.passed(Direction::toClient), kSize);
}

TEST_F(StallRelayTest, FrozenBytesAreHeldThenDelivered) {
  relay_.freeze(Direction::toClient);
  auto running = std::async(std::launch::async, [&] { return download(); });
  ASSERT_TRUE(waitFor([&] { return relay_.passed(Direction::toServer) > 0; }));
  EXPECT_EQ(relay_.passed(Direction::toClient), 0u);
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  relay_.thaw(Direction::toClient);
  const auto answer = running.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, content_);
}

TEST_F(StallRelayTest, AFrozenDownloadStallsTheClient) {
  relay_.freeze(Direction::toClient);
  // curl gives up when less than 1 byte/s arrives for 1 s.
  const auto answer = download({"--speed-limit", "1", "--speed-time", "1"});
  EXPECT_EQ(answer.run.exitCode, 28) << answer.run.output;
}

TEST_F(StallRelayTest, CutEndsTheStreamAfterTheBytesAsked) {
  relay_.cutAfter(100000);
  const auto answer = download();
  EXPECT_EQ(answer.run.exitCode, 18) << answer.run.output;  // partial file
  EXPECT_EQ(relay_.passed(Direction::toClient) + relay_.passed(Direction::toServer), 100000u);
  EXPECT_LT(answer.body.size(), 100000u);
  EXPECT_EQ(answer.body, content_.substr(0, answer.body.size()));
  // Once: the next download passes whole.
  EXPECT_EQ(download().body, content_);
}

TEST_F(StallRelayTest, ResetResetsOpenConnections) {
  relay_.freeze(Direction::toClient);
  auto running = std::async(std::launch::async, [&] { return download(); });
  ASSERT_TRUE(waitFor([&] { return relay_.passed(Direction::toServer) > 0; }));
  relay_.reset();
  const auto answer = running.get();
  EXPECT_EQ(answer.run.exitCode, 56) << answer.run.output;  // receive failure
  EXPECT_NE(answer.run.output.find("reset"), std::string::npos) << answer.run.output;
}

TEST_F(StallRelayTest, DelayHoldsEveryChunk) {
  relay_.delay(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  const auto answer = download({}, "small.txt");
  EXPECT_EQ(answer.body, "small");
  // The request waits once on the way in, the answer once on the way out.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace lumarex::testing
