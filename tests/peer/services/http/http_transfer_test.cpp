// Streamed exchanges of the HTTP client against the loopback service: bodies
// from a file with an exact length, answers into a file past the answer cap,
// pacing by pause, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;

// Requests carry bare descriptor numbers, so put and get open the file, wait for the transfer to
// end and close the descriptor after that, whether the transfer returned or threw.
class HttpTransferTest : public ServiceClientTest {
 protected:
  // The size seeds the generator, so a given size yields the same bytes on each run, and the
  // random content lets a comparison catch lost, repeated or shifted blocks.
  std::filesystem::path writeFile(const std::string& name, std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    const auto path = dir() / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is whole before its path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Whole bytes of a file.
  static std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The length is passed apart from the file, not read from it, so a test can declare more or less
  // than the file holds.
  HttpTransferResult put(const std::string& name, const std::filesystem::path& file, std::uint64_t length) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    HttpTransferRequest request{.method = "PUT", .url = service().origin() + "/bytes/" + name};
    request.uploadFd = fd;
    request.uploadLength = length;
    request.headers = {{"Content-Type", "application/octet-stream"}};
    // Its destructor runs after the return expression, so the descriptor stays open during the
    // whole exchange and is closed even if an HttpError passes through.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    return runUntilComplete(http().transfer(std::move(request)));
  }

  // Creates or empties the target before the exchange, so the file exists even when no byte is
  // written. The adjust step comes last and can therefore replace whatever was set before it, the
  // url and the descriptor included.
  HttpTransferResult get(const std::string& url, const std::filesystem::path& into,
                         std::function<void(HttpTransferRequest&)> adjust = {}) {
    const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    HttpTransferRequest request{.method = "GET", .url = url};
    request.downloadFd = fd;
    if (adjust) adjust(request);
    // It keeps its own copy of the descriptor, so the opened file is closed even when adjust has
    // put -1 into the request.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    return runUntilComplete(http().transfer(std::move(request)));
  }

  HttpFailure failureOfTransfer(std::function<HttpTransferResult()> call) {
    try {
      call();
      ADD_FAILURE() << "the exchange succeeded";
    } catch (const HttpError& error) {
      return error.kind();
    }
    // Reached after a call that did not throw: ADD_FAILURE has already failed the test, so this
    // value cannot make a test that expects refused pass.
    return HttpFailure::refused;
  }
};

TEST_F(HttpTransferTest, UploadSendsExactlyItsLengthWithoutChunkingOrExpect) {
  const auto file = writeFile("source.bin", 3 * 1024 * 1024 + 17);
  const HttpTransferResult result = put("exact", file, 3 * 1024 * 1024 + 17);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.bytes, 3u * 1024 * 1024 + 17);
  const auto logged = service().log().calls("PUT /bytes/exact");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].header("Content-Length"), std::to_string(3 * 1024 * 1024 + 17));
  EXPECT_FALSE(logged[0].hasHeader("Transfer-Encoding"));
  EXPECT_FALSE(logged[0].hasHeader("Expect"));
  EXPECT_FALSE(logged[0].hasHeader("Authorization"));
  // A body sent to /bytes/exact is found as plain-exact in the blob folder; the download tests
  // place their files under the same prefix.
  EXPECT_EQ(bytesOf(service().blobDir() / "plain-exact"), bytesOf(file));
}

TEST_F(HttpTransferTest, AFileLongerThanDeclaredIsSentUpToItsLengthOnly) {
  const auto file = writeFile("grown.bin", 100'000);
  const HttpTransferResult result = put("grown", file, 60'000);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.bytes, 60'000u);
  EXPECT_EQ(bytesOf(service().blobDir() / "plain-grown"), bytesOf(file).substr(0, 60'000));
}

TEST_F(HttpTransferTest, AFileShorterThanDeclaredFailsAndStoresNothing) {
  const auto file = writeFile("shrunk.bin", 50'000);
  EXPECT_EQ(failureOfTransfer([&] { return put("shrunk", file, 80'000); }), HttpFailure::unreachable);
  // The client can give up before the service has finished with the request. Waiting for a logged
  // status makes the missing blob below a result and not just a matter of timing.
  ASSERT_TRUE(waitFor([&] {
    const auto calls = service().log().calls("PUT /bytes/shrunk");
    return calls.size() == 1 && calls[0].status != 0;
  }));
  EXPECT_FALSE(std::filesystem::exists(service().blobDir() / "plain-shrunk"));
}

TEST_F(HttpTransferTest, DownloadPastTheAnswerCapGoesWholeIntoTheFile) {
  const std::size_t size = HttpClient::kMaxAnswerBytes + 123'457;
  const auto file = writeFile("large.bin", size);
  std::filesystem::copy_file(file, service().blobDir() / "plain-large");
  std::atomic<std::size_t> chunks = 0;
  std::atomic<std::size_t> seen = 0;
  const auto into = dir() / "large.out";
  const HttpTransferResult result = get(service().origin() + "/bytes/large", into, [&](HttpTransferRequest& request) {
    request.onChunk = [&chunks, &seen](std::string_view bytes) {
      ++chunks;
      seen += bytes.size();
    };
  });
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.bytes, size);
  EXPECT_GT(chunks.load(), 1u);
  // The chunks shown to onChunk add up to the full size, so the callback watches the body without
  // taking it from the file.
  EXPECT_EQ(seen.load(), size);
  EXPECT_EQ(sha256HexNow(into.string()), sha256HexNow(file.string()));
}

TEST_F(HttpTransferTest, ABodyLongerThanTheCallerAllowsIsCut) {
  writeFile("long.bin", 200'000);
  std::filesystem::copy_file(dir() / "long.bin", service().blobDir() / "plain-long");
  EXPECT_EQ(failureOfTransfer([&] {
              return get(service().origin() + "/bytes/long", dir() / "long.out",
                         [](HttpTransferRequest& request) { request.maxDownloadBytes = 150'000; });
            }),
            HttpFailure::tooLarge);
}

TEST_F(HttpTransferTest, FailureAnswersAndRedirectsWriteNothing) {
  writeFile("target.bin", 1000);
  std::filesystem::copy_file(dir() / "target.bin", service().blobDir() / "plain-target");
  struct Case {
    const char* name;
    std::string url;
    int status;
  };
  const std::vector<Case> cases = {
      {"missing", service().origin() + "/bytes/missing", 404},
      {"redirect", service().origin() + "/moved/target", 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto into = dir() / (std::string(c.name) + ".out");
    // A 404 or 302 comes back as a result with its status and not as an HttpError. The size of 0
    // is meaningful because get has already created the file.
    const HttpTransferResult result = get(c.url, into);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.bytes, 0u);
    EXPECT_EQ(std::filesystem::file_size(into), 0u);
  }
  EXPECT_EQ(service().log().count("GET /bytes/target"), 0u) << "the redirect is not followed";
}

TEST_F(HttpTransferTest, RefusedBeforeAnythingIsSent) {
  const auto into = dir() / "refused.out";
  struct Case {
    const char* name;
    std::function<void(HttpTransferRequest&)> adjust;
  };
  const std::vector<Case> cases = {
      {"bearer token to another origin",
       [](HttpTransferRequest& request) {
         request.url = "https://storage.example.invalid/x";
         request.headers = {{"Authorization", "Bearer secret"}};
       }},
      {"no file", [](HttpTransferRequest& request) { request.downloadFd = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOfTransfer([&] { return get(service().origin() + "/bytes/x", into, c.adjust); }),
              HttpFailure::refused);
  }
  EXPECT_EQ(service().log().entries().size(), 0u);
}

TEST_F(HttpTransferTest, APausedTransferGoesOnAndCanBeCancelledWhilePaused) {
  const auto file = writeFile("paced.bin", 256 * 1024);
  std::filesystem::copy_file(file, service().blobDir() / "plain-paced");
  const auto into = dir() / "paced.out";
  // 256 KiB at 4 MiB a second is about 62 ms of pacing. The time itself is not checked, just that
  // the pacing loses no bytes.
  const HttpTransferResult paced = get(service().origin() + "/bytes/paced", into,
                                       [](HttpTransferRequest& request) { request.bytesPerSecond = 4 * 1024 * 1024; });
  EXPECT_EQ(paced.bytes, 256u * 1024);
  EXPECT_EQ(bytesOf(into), bytesOf(file));

  // At one byte a second the first chunk puts it far ahead: it pauses, and a
  // cancel ends it all the same.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> moved = false;
  const int fd = ::open((dir() / "cancelled.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  HttpTransferRequest request{.method = "GET", .url = service().origin() + "/bytes/paced"};
  request.downloadFd = fd;
  request.bytesPerSecond = 1;
  request.cancel = cancel;
  // The flag is set from inside the callback, so the cancel surely comes after bytes have arrived.
  // The callback holds its own share of the flag, as does the request.
  request.onChunk = [&moved, cancel](std::string_view) {
    moved = true;
    cancel->store(true);
  };
  // At this rate the 262,144 bytes would take about three days, so the call can end in time only
  // through the cancel.
  EXPECT_EQ(failureOfTransfer([&] { return runUntilComplete(http().transfer(std::move(request))); }),
            HttpFailure::cancelled);
  ::close(fd);
  EXPECT_TRUE(moved.load());
}

}  // namespace
}  // namespace lumarex::testing
