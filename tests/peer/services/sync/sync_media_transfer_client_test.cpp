// The signed-URL transfer client against the loopback service: real upload
// sessions and signed addresses, stalls on both directions, refusals, and
// `close` beside a running API call.
#include "services/sync/sync_media_transfer_client.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/async.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "service/test_service_fixture.hpp"
#include "services/http/service_url.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_service::FaultKind;
using test_service::InjectedFault;
using Json = ApiClient::Json;
// The SHA-256 of the bytes a transfer moved.
using Digest = std::optional<std::string>;

// Two clients run side by side here: api() makes the JSON calls that open sessions, complete them
// and fetch signed addresses, and client_ moves the bytes. The helpers chain these into a stored
// item, and the tests then hold, refuse or close transfers through the service's fault table.
class TransferClientTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    test_service::SeededAccount seeded;
    seeded.email = "transfer@example.org";
    token_ = service().state().createSignedInAccount(seeded, "laptop");
    client_ =
        std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), clock_, timers_, 100ms);
  }
  void TearDown() override {
    // The client was set up against the loopback service, so it goes before the base fixture is
    // torn down.
    client_.reset();
    ServiceClientTest::TearDown();
  }

  fs::path writeFile(const std::string& name, std::size_t size) {
    // The generator is seeded with the size, so a given size yields the same bytes on each run.
    // Two files of equal size therefore have equal content, whatever their names.
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before its path is returned.
    std::ofstream(dir() / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return dir() / name;
  }

  // An upload session for `file`: the initiate answer's data.
  Json initiate(const std::string& mediaId, const fs::path& file) {
    Json body = Json::object();
    body["clientAlbumId"] = "album1";
    body["clientMediaId"] = mediaId;
    body["originalFilename"] = file.filename().string();
    body["mediaKind"] = "image";
    body["mimeType"] = "image/jpeg";
    body["sizeBytes"] = fs::file_size(file);
    // The digest is an optional and is dereferenced directly, so the file has to exist and be
    // readable when a session is opened.
    body["checksumSha256"] = *sha256HexNow(file.string());
    body["quickHash"] = nullptr;
    body["clientUpdatedAt"] = "2026-01-02T03:04:05Z";
    return runUntilComplete(api().post(api().uri("/sync/uploads/initiate"), body, token_))["data"];
  }

  // Turns the service's header object into the client's list of pairs. A value that is not a
  // string makes get throw.
  static TransferHeaders headersOf(const Json& map) {
    TransferHeaders headers;
    for (const auto& [name, value] : map.items()) headers.emplace_back(name, value.get<std::string>());
    return headers;
  }

  // This is not a coroutine itself: the file size and the target's fields are read at the call,
  // and the task handed back is the client's own. A test can therefore start the transfer later,
  // or change the file while it runs.
  Task<Digest> upload(const Json& target, const fs::path& file, SyncTransferLimits limits = {}) {
    return client_->uploadStream(fs::file_size(file), headersOf(target["uploadHeaders"]), limits, "image/jpeg", file,
                                 600s, target["uploadUrl"].get<std::string>());
  }

  // The signed GET address of an item.
  std::string downloadUrl(const std::string& mediaId) {
    Json body = Json::object();
    body["clientMediaIds"] = Json::array({mediaId});
    // One id was asked for, so the first entry is the answer. A null address would throw on the
    // conversion to a string.
    return runUntilComplete(api().post(api().uri("/sync/media/download-urls"), body, token_))["data"]["urls"][0]["url"];
  }

  // Uploads `file` as `mediaId` and completes it; the digest of what was sent.
  Digest store(const std::string& mediaId, const fs::path& file) {
    // The order matters: the session from initiate supplies the signed address, and complete names
    // that same session once the bytes are there. Only then do the tests ask for a download
    // address.
    const Json target = initiate(mediaId, file);
    const Digest sent = runUntilComplete(upload(target, file));
    Json body = Json::object();
    body["uploadSessionId"] = target["uploadSessionId"];
    runUntilComplete(api().post(api().uri("/sync/uploads/complete"), body, token_));
    return sent;
  }

  // Runs the task and returns the E it throws. Success or a different standard exception is
  // recorded as a test failure and gives nullopt, so callers assert on the result before they look
  // into it.
  template <typename E, typename T>
  static std::optional<E> failureOf(Task<T> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const E& error) {
      return error;
    } catch (const std::exception& other) {
      ADD_FAILURE() << "another failure: " << other.what();
      return std::nullopt;
    }
    ADD_FAILURE() << "the transfer succeeded";
    return std::nullopt;
  }

  SystemClock clock_;
  GLibTimers timers_;
  std::string token_;
  std::unique_ptr<IoSyncMediaTransferClient> client_;
};

TEST_F(TransferClientTest, UploadAndDownloadRoundTripWithTheSignedWireShape) {
  // 2 MiB and 5 bytes, 2,097,157 in all, so the last piece is not a round block.
  const fs::path file = writeFile("photo.jpg", 2 * 1024 * 1024 + 5);
  EXPECT_EQ(store("m1", file), sha256HexNow(file.string())) << "the digest of the bytes sent";
  std::vector<test_service::LoggedRequest> sent;
  for (const auto& entry : service().log().entries()) {
    // The API calls of store() are in the same log, so the transfer is picked out by method and
    // path.
    if (entry.method == "PUT" && entry.path.starts_with("/blob/")) sent.push_back(entry);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(2 * 1024 * 1024 + 5));
  EXPECT_EQ(sent[0].header("Content-Type"), "image/jpeg") << "the service's header, sent once";
  // The length is declared up front, so the body must not be sent chunked as well.
  EXPECT_FALSE(sent[0].hasHeader("Transfer-Encoding"));
  // The signed address is the whole permission; the account's token stays with the API calls and
  // must not travel with the bytes.
  EXPECT_FALSE(sent[0].hasHeader("Authorization"));
  EXPECT_EQ(sent[0].status, 200);

  // Neither "down" nor "deeper" exists yet, so the download has to create the parent directories.
  const fs::path into = dir() / "down" / "deeper" / "photo.jpg";
  const Digest written = runUntilComplete(client_->downloadToFile({}, {}, into, 600s, downloadUrl("m1")));
  EXPECT_EQ(sha256HexNow(into.string()), sha256HexNow(file.string()));
  EXPECT_EQ(written, sha256HexNow(into.string())) << "the digest of the bytes written";
  for (const auto& entry : service().log().entries()) {
    if (entry.method == "GET" && entry.path.starts_with("/blob/")) EXPECT_FALSE(entry.hasHeader("Authorization"));
  }
}

TEST_F(TransferClientTest, AStalledUploadAndDownloadEndAsStallsWhileAnApiCallBesideCompletes) {
  const fs::path file = writeFile("photo.jpg", 4 * 1024 * 1024);
  store("m1", file);
  struct Case {
    const char* name;
    const char* method;
    // A factory and not a task, so each transfer is created inside its own round of the loop, once
    // the fault is in place.
    std::function<Task<Digest>()> start;
  };
  const fs::path into = dir() / "stalled.jpg";
  SyncTransferLimits limits;
  // Far below the 600 s allowed for the whole transfer, so it is the stall limit that ends it.
  limits.stallLimit = 2s;
  const std::string url = downloadUrl("m1");
  const std::vector<Case> cases = {
      {"upload", "PUT", [&] { return upload(initiate("m2", file), file, limits); }},
      {"download", "GET", [&] { return client_->downloadToFile({}, limits, into, 600s, url); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The method and the /blob/ path confine the hold to the transfer. The initiate call made by
    // the upload case and the status call below pass freely.
    InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, c.method, "/blob/*");
    // 64 KiB of a 4 MiB file: the transfer is well under way when it stops moving.
    hold.afterBytes = 64 * 1024;
    const int fault = service().faults().add(hold);
    Task<Digest> transfer = c.start();
    transfer.start();
    // Waits until the service really holds the transfer; otherwise the status call could finish
    // before there is anything beside it.
    ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
    const Json status = runUntilComplete(api().get(api().uri("/sync/status"), token_));
    EXPECT_TRUE(status.contains("data")) << "the API call beside the held transfer completes";
    const auto failure = failureOf<SyncTransferTimeout>(std::move(transfer));
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "The transfer stalled.");
    EXPECT_FALSE(fs::exists(into)) << "no partial file";
    // The fault goes first so that it can catch no further request, then the parked one is let go.
    // The next case counts on starting with nothing parked.
    service().faults().remove(fault);
    service().faults().release();
  }
}

TEST_F(TransferClientTest, AddressesThatAreNotHttpsAreRefusedBeforeAnythingIsSent) {
  const fs::path file = writeFile("photo.jpg", 1000);
  // Among these, the http address names the right host and port, so only its scheme can be the
  // reason for refusal, and the https one has no host.
  const std::vector<std::string> urls = {"file:///etc/passwd",
                                         "http://127.0.0.1:" + std::to_string(service().port()) + "/blob/x",
                                         "https:///blob/x", "ftp://127.0.0.1/x", ""};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(failureOf<InvalidServiceUrl>(client_->uploadStream(1000, {}, {}, "image/jpeg", file, 60s, url)));
    EXPECT_TRUE(failureOf<InvalidServiceUrl>(client_->downloadToFile({}, {}, dir() / "out.jpg", 60s, url)));
    EXPECT_FALSE(fs::exists(dir() / "out.jpg"));
  }
  // This test opens no session, so the entire log must be empty, not just the /blob/ paths.
  EXPECT_EQ(service().log().entries().size(), 0u);
}

TEST_F(TransferClientTest, RefusedAnswersFailWithTheirStatusAndLeaveNoFile) {
  const fs::path file = writeFile("photo.jpg", 1000);
  struct Case {
    const char* name;
    std::string url;
    // The status the service answers with, which the exception has to hand on as storageStatus.
    int status;
  };
  const std::string origin = service().origin();
  const std::vector<Case> cases = {
      {"unsigned", origin + "/blob/nothing", 403},
      {"redirect", origin + "/moved/anything", 302},
      {"missing", origin + "/bytes/missing", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure =
        failureOf<SyncMediaTransferException>(client_->downloadToFile({}, {}, dir() / "out.jpg", 60s, c.url));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "The synced media could not be downloaded.");
    // The message is the same for each refusal, so the status is what tells a caller 403 from 302
    // or 404.
    EXPECT_EQ(failure->storageStatus(), c.status);
    EXPECT_FALSE(fs::exists(dir() / "out.jpg"));
  }
  const auto upload = failureOf<SyncMediaTransferException>(
      client_->uploadStream(1000, {}, {}, "image/jpeg", file, 60s, origin + "/blob/nothing"));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->message(), "The signed upload was rejected by the storage service.");
  EXPECT_EQ(upload->storageStatus(), 403);
  EXPECT_EQ(service().log().count("GET /bytes/anything"), 0u) << "the redirect is not followed";
}

TEST_F(TransferClientTest, CloseEndsTransfersButNoApiCallAndTheNextTransferWorks) {
  const fs::path file = writeFile("photo.jpg", 1024 * 1024);
  store("m1", file);
  const std::string url = downloadUrl("m1");
  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "GET", "/blob/*");
  hold.afterBytes = 1000;
  // Limited to the first matching request, and the call below likewise, so the later download is
  // not held again.
  const int fault = service().faults().add(hold.onNthCall(1));
  service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/sync/status").onNthCall(1));
  Task<Digest> transfer = client_->downloadToFile({}, {}, dir() / "closed.jpg", 600s, url);
  transfer.start();
  Task<Json> status = api().get(api().uri("/sync/status"), token_);
  status.start();
  // Both requests have to be parked at the service before close, or the test would not show which
  // of them it ends.
  ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 2; }));
  client_->close();
  const auto failure = failureOf<HttpError>(std::move(transfer));
  ASSERT_TRUE(failure);
  // The kind tells a deliberate close from a time-out or a broken connection.
  EXPECT_EQ(failure->kind(), HttpFailure::closed);
  EXPECT_FALSE(fs::exists(dir() / "closed.jpg"));
  // The status call was still parked through the close. Releasing it lets its answer come, which
  // proves that its connection was left alone.
  service().faults().release();
  EXPECT_TRUE(runUntilComplete(std::move(status)).contains("data")) << "the API call was not ended";
  service().faults().remove(fault);
  // close ends what is running but does not retire the client: the same object and the same
  // address work again.
  runUntilComplete(client_->downloadToFile({}, {}, dir() / "again.jpg", 600s, url));
  EXPECT_EQ(sha256HexNow((dir() / "again.jpg").string()), sha256HexNow(file.string()));
}

// The digest is taken from the bytes as they leave, never from the file
// afterwards: with the head (already sent) and the tail (not yet read) both
// changed mid-way, it is the digest of the old head and the new tail.
TEST_F(TransferClientTest, TheUploadDigestIsOfTheBytesSentNotOfTheFileAfterwards) {
  // 32 MiB, so that the end of the file is still unread on disk while the service holds the start.
  const std::size_t size = 32 * 1024 * 1024;
  const fs::path file = writeFile("photo.jpg", size);
  // A copy of the original bytes, taken before the edit; it is turned into the expected wire
  // content further down.
  std::string wire(size, '\0');
  std::ifstream(file, std::ios::binary).read(wire.data(), static_cast<std::streamsize>(size));
  // The session is opened with the original file's checksum, which the sent bytes will not match.
  // The test never completes the session, so that mismatch plays no part.
  const Json target = initiate("m1", file);
  InjectedFault hold = InjectedFault::of(FaultKind::parkAfterBytes, "PUT", "/blob/*");
  hold.afterBytes = 1000;
  service().faults().add(hold);
  Task<Digest> transfer = upload(target, file);
  transfer.start();
  ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
  // The service holds the first 1,000 bytes; the tail lies far past what
  // the socket buffers take.
  {
    // Opened for reading and writing without truncation, so the size stays what the upload
    // declared. The enclosing block closes the stream, and with that flushes both edits before the
    // transfer is released.
    std::fstream edit(file, std::ios::binary | std::ios::in | std::ios::out);
    edit.seekp(0) << std::string(1000, 'y');
    edit.seekp(static_cast<std::streamoff>(size - 1024)) << std::string(1024, 'x');
  }
  service().faults().release();
  const Digest sent = runUntilComplete(std::move(transfer));

  // Only the tail is replaced. The head keeps its original bytes, because it had left before the
  // 'y's were written.
  wire.replace(size - 1024, 1024, std::string(1024, 'x'));
  const fs::path wireFile = dir() / "wire.bin";
  std::ofstream(wireFile, std::ios::binary).write(wire.data(), static_cast<std::streamsize>(size));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent, sha256HexNow(wireFile.string()));
  // The file differs from the wire copy in its first 1000 bytes, so a digest read from the file
  // afterwards would be caught here.
  EXPECT_NE(sent, sha256HexNow(file.string())) << "the file as it is now is not what was sent";
}

}  // namespace
}  // namespace lumarex::testing
