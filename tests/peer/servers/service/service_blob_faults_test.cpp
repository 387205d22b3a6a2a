// Faults on the blob routes as a raw client sees them: held, cut and
// changed bodies and dropped connections, each at exactly the N-th call.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>

#include "raw_https.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Drives a service over raw HTTPS with one signed-in account and one stored media item, and
// compares what arrives with the bytes kept in memory. SetUp stores the item; downloadPath asks
// the API for a signed URL and download fetches it. The fault tests register an InjectedFault,
// then make calls whose order decides which one it hits, and check the answers, the log or the
// sync state. Tests that hold a transfer run it on a second thread, so the test thread can wait
// for the park and then release it.
class BlobFaults : public TestServiceFixture {
 protected:
  void SetUp() override {
    // Stays first, because the rest of SetUp already uses state() and service().
    TestServiceFixture::SetUp();
    SeededAccount seeded;
    seeded.email = "faults@example.org";
    token_ = state().createSignedInAccount(seeded, "laptop");
    accountId_ = state().with([](ServiceData& data) { return data.accountByEmail("faults@example.org")->id; });
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(87);
    bytes_.resize(200000);
    for (auto& byte : bytes_) byte = static_cast<char>(random());
    SyncMediaRow row;
    row.clientMediaId = "m1";
    row.clientAlbumId = "a1";
    addMediaAsAnotherClient(service(), accountId_, row, bytes_);
  }

  // The path and query of a fresh signed GET of the item.
  std::string downloadPath() {
    const RawAnswer answer = rawHttps(service().port(), service().caFile(), "POST", "/api/sync/media/download-urls",
                                      R"({"clientMediaIds":["m1"]})", token_);
    // An answer without this URL ends the test here with a json exception, since a missing key
    // cannot be converted to a string.
    const std::string url = json::parse(answer.body)["data"]["urls"][0]["url"];
    // Relies on the URL starting with the service's own origin; rawHttps gets the port separately
    // and needs just the rest.
    return url.substr(service().origin().size());
  }

  // Sends no token: the signature in the path has to be enough.
  RawAnswer download(const std::string& path) { return rawHttps(service().port(), service().caFile(), "GET", path); }

  std::string token_;
  std::int64_t accountId_ = 0;
  std::string bytes_;
};

// Sets both positions whatever the kind: the truncation case expects a cut after 1000 bytes, the
// corruption case a change at index 5. The fault waits for the second matching GET, so a test
// needs one good download before it.
InjectedFault blobFault(FaultKind kind) {
  InjectedFault fault = InjectedFault::of(kind, "GET", "/blob/*");
  fault.afterBytes = 1000;
  fault.atByte = 5;
  return fault.onNthCall(2);
}

struct BlobCase {
  const char* name;
  FaultKind kind;
  // Gets the answer to the second download, the one the fault hits, and the bytes as stored.
  std::function<void(const RawAnswer&, const std::string& bytes)> expect;
};

TEST_F(BlobFaults, EachFiresAtExactlyTheNthCallAndShowsInTheLog) {
  const std::vector<BlobCase> cases = {
      {"truncated body", FaultKind::truncateBody,
       [](const RawAnswer& answer, const std::string& bytes) {
         EXPECT_EQ(answer.status, 200);
         // The declared length is still the full 200000 although 1000 bytes arrive; that gap is
         // how a client can tell the body was cut.
         EXPECT_EQ(answer.contentLength, bytes.size());
         EXPECT_EQ(answer.body, bytes.substr(0, 1000));
       }},
      {"wrong byte", FaultKind::corruptBody,
       [](const RawAnswer& answer, const std::string& bytes) {
         // An ASSERT, because the next check indexes both strings and needs equal sizes.
         ASSERT_EQ(answer.body.size(), bytes.size());
         EXPECT_NE(answer.body[5], bytes[5]);
         // Together with the check of the first five bytes this proves that index 5 is the one
         // place that differs.
         EXPECT_EQ(answer.body.substr(6), bytes.substr(6));
         EXPECT_EQ(answer.body.substr(0, 5), bytes.substr(0, 5));
       }},
      {"dropped connection", FaultKind::drop,
       [](const RawAnswer& answer, const std::string&) {
         // Connected with status 0 means the connection was made but no HTTP answer came back.
         EXPECT_TRUE(answer.connected);
         EXPECT_EQ(answer.status, 0);
       }},
  };
  for (const BlobCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one service, so the last case's fault and its GET entries must go before the
    // next one counts calls.
    service().faults().clear();
    service().log().clear();
    service().faults().add(blobFault(c.kind));
    // This is a POST, so it does not match the GET fault and does not use up a call. The same
    // signed path then serves all three downloads.
    const std::string path = downloadPath();
    const RawAnswer first = download(path);
    EXPECT_EQ(first.status, 200);
    // Compares inside EXPECT_TRUE so that a mismatch does not print 200000 random bytes.
    EXPECT_TRUE(first.body == bytes_);
    c.expect(download(path), bytes_);
    EXPECT_TRUE(download(path).body == bytes_) << "only the second call";
    const auto entries = service().log().entries();
    std::vector<std::string> faults;
    for (const auto& entry : entries) {
      // Leaves out the POST that fetched the URL; what remains is the three downloads in call
      // order.
      if (entry.method == "GET") faults.push_back(entry.fault);
    }
    EXPECT_EQ(faults, (std::vector<std::string>{"", blobFault(c.kind).label(), ""}));
  }
}

TEST_F(BlobFaults, AHeldDownloadSendsItsBytesOnceReleased) {
  // Replaces the second call set by blobFault with the first, as this test downloads once.
  const int id = service().faults().add(blobFault(FaultKind::parkAfterBytes).onNthCall(1));
  const std::string path = downloadPath();
  // The async policy forces a real thread; a deferred task would not start before get() and
  // nothing would ever park.
  auto answer = std::async(std::launch::async, [&] { return download(path); });
  ASSERT_TRUE(service().faults().waitForParked(1, 5s, "/blob/*"));
  // A zero timeout makes this a plain look at the current state.
  EXPECT_FALSE(service().faults().waitForParked(1, 0ms, "/api/*")) << "parked on the blob route only";
  // The client is still waiting for the rest of the body.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  service().faults().release(id);
  const RawAnswer got = answer.get();
  EXPECT_EQ(got.status, 200);
  // The pause neither lost nor repeated bytes around the hold point.
  EXPECT_TRUE(got.body == bytes_);
  EXPECT_EQ(service().log().entries().back().fault, "park after 1000 bytes");
}

TEST_F(BlobFaults, AHeldUploadStopsReadingUntilReleased) {
  // Far more than the 4096 bytes after which the upload is held, so most of the body is still to
  // come when it parks.
  const std::string bytes = bytes_.substr(0, 100000);
  const json initiate = {
      {"clientAlbumId", "a1"},     {"clientMediaId", "up"},    {"originalFilename", "u.jpg"},
      {"mediaKind", "image"},      {"mimeType", "image/jpeg"}, {"sizeBytes", bytes.size()},
      {"checksumSha256", nullptr}, {"quickHash", nullptr},     {"clientUpdatedAt", "2026-06-01T10:00:00Z"}};
  const RawAnswer started =
      rawHttps(service().port(), service().caFile(), "POST", "/api/sync/uploads/initiate", initiate.dump(), token_);
  const json target = json::parse(started.body)["data"];
  InjectedFault fault = InjectedFault::of(FaultKind::parkAfterBytes, "PUT", "/blob/*");
  fault.afterBytes = 4096;
  const int id = service().faults().add(fault);
  const auto file = dir() / "up.bin";
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // curl opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  auto put = std::async(std::launch::async, [&] {
    return curlWith(service().caFile(), target["uploadUrl"],
                    {"--upload-file", file.string(), "--header", "Content-Type: image/jpeg"});
  });
  // The call is already in the log while its body is still incomplete.
  ASSERT_TRUE(service().log().waitFor("PUT /blob/*", 1, 5s));
  ASSERT_TRUE(service().faults().waitForParked(1, 5s, "/blob/*"));
  // Nothing is recorded while the body is held.
  EXPECT_TRUE(state().with([&](ServiceData& data) {
    // at() throws for an unknown session, so an empty blobFile here means a known session without
    // a stored file.
    return data.area<SyncState>().uploads.at(target["uploadSessionId"]).blobFile.empty();
  }));
  service().faults().release(id);
  EXPECT_EQ(put.get().status, 200);
  // Completing the session succeeds only now that the released body has arrived in full.
  const RawAnswer done = rawHttps(service().port(), service().caFile(), "POST", "/api/sync/uploads/complete",
                                  json{{"uploadSessionId", target["uploadSessionId"]}}.dump(), token_);
  EXPECT_EQ(done.status, 200) << done.body;
}

TEST_F(BlobFaults, StatusFaultsApplyToSyncRoutes) {
  // Fault patterns leave out the "/api" prefix that the request paths carry.
  service().faults().add(InjectedFault::failWith("GET", "/sync/status", 503).onNthCall(2));
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/sync/status", {}, token_).status, 200);
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/sync/status", {}, token_).status, 503);
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/sync/status", {}, token_).status, 200);
}

TEST_F(BlobFaults, AStatusFaultOnAPutLeavesTheConnectionInStep) {
  service().faults().add(InjectedFault::failWith("PUT", "/blob/*", 503));
  const auto body = dir() / "body.bin";
  std::ofstream(body, std::ios::binary) << std::string(5000, 'z');
  // The refused PUT, then a GET on the same connection.
  const CurlAnswer answer =
      curlWith(service().caFile(), service().origin() + downloadPath(),
               {"--upload-file", body.string(), service().origin() + "/blob/nothing", "--next", "--cacert",
                service().caFile().string(), "--write-out", "\nconnects=%{num_connects}\n%{http_code}"});
  EXPECT_EQ(answer.status, 200);
  // The PUT's status stands in the middle of the output, since answer.status holds that of the
  // last transfer.
  EXPECT_NE(answer.body.find("\n503"), std::string::npos) << answer.body.substr(0, 200);
  // Zero new connections for the GET means it reused the PUT's. Unread upload bytes would have
  // been taken for the next request.
  EXPECT_NE(answer.body.find("connects=0"), std::string::npos);
}

TEST_F(BlobFaults, ACorruptedBlobIsServedAsStored) {
  // Changes the stored item itself, with no fault registered; the service then hands out the
  // changed byte at index 10 with a normal answer.
  ASSERT_TRUE(corruptBlob(service(), accountId_, "m1", 10));
  const RawAnswer got = download(downloadPath());
  ASSERT_EQ(got.body.size(), bytes_.size());
  EXPECT_NE(got.body[10], bytes_[10]);
}

TEST_F(BlobFaults, ARevokedDeviceIsSignedOut) {
  // The device name is the one SetUp signed in with, so the token from there stops working.
  EXPECT_EQ(revokeDevice(service(), accountId_, "laptop"), 1);
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/sync/status", {}, token_).status, 401);
}

}  // namespace
}  // namespace lumarex::test_service
