// The service core as a raw client sees it: the certificate's validity, the
// body cap of JSON routes and streamed routes that keep bytes in files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/asn1.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "raw_https.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;

// Seconds from now to each end of the validity of the certificate the
// service presents.
struct Validity {
  // Negative when the validity began in the past, as it does for a certificate in use.
  long fromSeconds = 0;
  long toSeconds = 0;
};

// A null start makes ASN1_TIME_diff count from the current time. Days and seconds carry the same
// sign: a time ten seconds short of a week ahead gives 6 days and 86390 seconds, so 604790.
long secondsFromNow(const ASN1_TIME* time) {
  int days = 0;
  int seconds = 0;
  EXPECT_EQ(ASN1_TIME_diff(&days, &seconds, nullptr, time), 1);
  return days * 86400L + seconds;
}

// Does the TLS handshake by hand, because the certificate is needed and not an HTTP answer. If the
// handshake fails, it records a test failure and returns zeros.
Validity servedValidity(int port, const std::filesystem::path& caFile) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // With peer verification on, SSL_connect fails unless the certificate chains to caFile, so the
  // times are read from a certificate this CA vouches for.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  Validity validity;
  if (SSL_connect(ssl) == 1) {
    // This call hands over a reference that X509_free must give back. The two time pointers below
    // belong to the certificate and are used before that.
    X509* cert = SSL_get1_peer_certificate(ssl);
    validity.fromSeconds = secondsFromNow(X509_get0_notBefore(cert));
    validity.toSeconds = secondsFromNow(X509_get0_notAfter(cert));
    X509_free(cert);
  } else {
    ADD_FAILURE() << "TLS handshake failed";
  }
  // SSL_set_fd does not pass on ownership of the socket, so freeing the SSL object leaves it open
  // and it is closed separately.
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
  return validity;
}

class Core : public TestServiceFixture {};

TEST_F(Core, TheCertificateSpansTheStartBySevenDaysEachWay) {
  const Validity validity = servedValidity(service().port(), service().caFile());
  constexpr long kWeek = 7 * 86400L;
  // The expected offsets are -604800 and 604800 seconds; the 120 seconds allow for the time
  // between making the certificate and reading it.
  EXPECT_NEAR(validity.fromSeconds, -kWeek, 120);
  EXPECT_NEAR(validity.toSeconds, kWeek, 120);
}

class SmallBodyCap : public TestServiceFixture {
 protected:
  // A small cap lets the tests sit one byte over it or exactly on it with short bodies.
  void configure(TestServiceOptions& options) override { options.maxJsonBodyBytes = 1024; }

  // Each line in `headers` must end in CRLF, since the blank line that closes the head is added
  // right after. The caller supplies the framing header, so the helper works for both a declared
  // length and chunks.
  std::string request(const std::string& headers, const std::string& body) {
    return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Connection: close\r\n" +
           headers + "\r\n" + body;
  }
};

// A JSON body that is a valid login form, padded with white space to `size`.
std::string loginBody(std::size_t size) {
  std::string body = R"({"email":"nobody@example.com","password":"wrong","deviceName":"linux"})";
  // JSON allows white space after the value, so the padded form still parses. A `size` below the
  // form's own length would cut it instead.
  body.resize(size, ' ');
  return body;
}

TEST_F(SmallBodyCap, RefusesADeclaredLengthOverTheCapBeforeReadingIt) {
  // One byte over the cap of 1024.
  const std::string body = loginBody(1025);
  const RawAnswer answer =
      rawHttpsExchange(service().port(), service().caFile(), request("Content-Length: 1025\r\n", body));
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(nlohmann::json::parse(answer.body)["message"], "The request body is too large.");
  // The refused body never reached a route.
  EXPECT_EQ(service().log().count("POST /auth/login"), 0u);
}

TEST_F(SmallBodyCap, RefusesAChunkedBodyOverTheCap) {
  const std::string body = loginBody(1500);
  std::ostringstream chunks;
  // Chunk sizes are written in hexadecimal: 1000 becomes 3e8 and 500 becomes 1f4. Each chunk is
  // under the cap and only their sum of 1500 is over it, so the service has to add them up as they
  // come.
  chunks << std::hex << 1000 << "\r\n"
         << body.substr(0, 1000) << "\r\n"
         << 500 << "\r\n"
         << body.substr(1000) << "\r\n0\r\n\r\n";
  const RawAnswer answer =
      rawHttpsExchange(service().port(), service().caFile(), request("Transfer-Encoding: chunked\r\n", chunks.str()));
  EXPECT_EQ(answer.status, 413);
}

TEST_F(SmallBodyCap, LetsABodyAtTheCapThrough) {
  const RawAnswer answer =
      rawHttpsExchange(service().port(), service().caFile(), request("Content-Length: 1024\r\n", loginBody(1024)));
  // The account does not exist, so the login is not expected to succeed. What counts is that some
  // answer came, that it was not a refusal for size, and that the route was reached.
  EXPECT_NE(answer.status, 413);
  EXPECT_NE(answer.status, 0);
  EXPECT_EQ(service().log().count("POST /auth/login"), 1u);
}

// A service with one streamed pair of routes, as the blob store uses them:
// PUT /files/{name} keeps the body in a file, GET /files/{name} serves it.
class Streamed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTemporaryFolder("lumarex-streamed");
    service_ = std::make_unique<TestService>(TestServiceOptions{dir_});
    // The handlers copy this pattern, because they run long after SetUp has returned.
    const std::regex safeName("[a-z0-9]{1,32}");
    service_->site().addStreamed("PUT", "/files/{name}", [this, safeName](StreamedRequest& call) {
      const std::string name = call.params["name"];
      // The whole name must match, and the pattern has no dot or slash. A name therefore stays a
      // single file directly in blobDir and cannot equal another upload's ".part" file.
      if (!std::regex_match(name, safeName)) return StreamedReply{fieldError("name", "Not a file name.")};
      // Both refusals return before receive(), so the handler itself leaves the body unread.
      if (call.chunked) return StreamedReply{errorReply(400, "Chunked bodies are refused.")};
      // The body goes to a side file and gets its real name only when complete, so a GET never
      // finds half an upload under that name.
      const auto part = service_->blobDir() / (name + ".part");
      const BodyReceipt receipt = call.receive(part);
      // Leaves before the rename. The handler does not delete the side file itself, yet the test
      // of an early end expects it to be gone.
      if (!receipt.complete) return StreamedReply{errorReply(400, "The body ended early.")};
      std::filesystem::rename(part, service_->blobDir() / name);
      Json data = Json::object();
      data["bytes"] = receipt.bytes;
      data["sha256"] = receipt.sha256;
      StreamedReply reply{dataReply(data)};
      // Ends up as the device of the log entry.
      reply.device = "tester";
      return reply;
    });
    service_->site().addStreamed("GET", "/files/{name}", [this, safeName](StreamedRequest& call) {
      const std::string name = call.params["name"];
      if (!std::regex_match(name, safeName)) return StreamedReply{notFound()};
      StreamedReply reply;
      // Names the file without checking that it exists; a GET for a missing one is expected to
      // answer 404.
      reply.file = service_->blobDir() / name;
      return reply;
    });
    service_->start();
  }
  void TearDown() override {
    // Stops the service before its folder is deleted, so no handler is still using files there.
    service_->stop();
    std::filesystem::remove_all(dir_);
  }

  // The log entry of a streamed call once it has answered.
  LoggedRequest settled(const std::string& call) {
    // An entry can be in the log before it has a status, and the client may have its answer before
    // the entry is filled in. Polls every 2 ms for up to 10 seconds; after a timeout the empty
    // entry makes the caller's checks fail as well.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      const auto calls = service_->log().calls(call);
      if (!calls.empty() && calls.back().status != 0) return calls.back();
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << call << " never settled";
    return {};
  }

  std::filesystem::path dir_;
  std::unique_ptr<TestService> service_;
};

TEST_F(Streamed, A64MiBPutComesBackByteForByte) {
  const auto source = dir_ / "source.bin";
  const auto copy = dir_ / "copy.bin";
  {
    // The inner block closes the stream at its end, so the file is complete before curl reads it.
    std::mt19937_64 random(87);
    std::ofstream out(source, std::ios::binary);
    // 65536 words of 8 bytes make 512 KiB, and 128 such blocks make the 64 MiB that the checks
    // write as 64u << 20.
    std::vector<std::uint64_t> block(1 << 16);
    for (int i = 0; i < 128; ++i) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  const std::string url = service_->origin() + "/files/big";
  const CurlAnswer put = curlWith(service_->caFile(), url, {"--upload-file", source.string()});
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(nlohmann::json::parse(put.body)["data"]["bytes"], 64u << 20);
  const CurlAnswer get = curlWith(service_->caFile(), url, {"--output", copy.string()});
  ASSERT_EQ(get.status, 200);
  ASSERT_EQ(std::filesystem::file_size(copy), 64u << 20);
  std::ifstream a(source, std::ios::binary);
  std::ifstream b(copy, std::ios::binary);
  // The form with four iterators also compares lengths; an empty pair of braces stands for the end
  // of the stream.
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));

  const LoggedRequest in = settled("PUT /files/big");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.bytesIn, 64u << 20);
  EXPECT_EQ(in.device, "tester");
  // A streamed body is counted in the log but not kept there.
  EXPECT_TRUE(in.body.empty());
  const LoggedRequest out = settled("GET /files/big");
  EXPECT_EQ(out.bytesOut, 64u << 20);
}

TEST_F(Streamed, ABodyThatEndsEarlyStoresNothing) {
  // Declares 1000 bytes, of which the call below sends ten.
  const std::string head = "PUT /files/short HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n";
  rawHttpsExchange(service_->port(), service_->caFile(), head + std::string(10, 'x'), true);
  const LoggedRequest logged = settled("PUT /files/short");
  EXPECT_EQ(logged.status, 400);
  EXPECT_EQ(logged.bytesIn, 10u);
  EXPECT_FALSE(std::filesystem::exists(service_->blobDir() / "short"));
  EXPECT_FALSE(std::filesystem::exists(service_->blobDir() / "short.part"));
}

TEST_F(Streamed, ARefusedBodyLeavesTheConnectionInStep) {
  // Two requests on one connection: the first is refused without its body
  // being received; the second must still be read as a request.
  const auto body = dir_ / "body.bin";
  std::ofstream(body, std::ios::binary) << std::string(5000, 'y');
  const CurlAnswer answer =
      curlWith(service_->caFile(), service_->origin() + "/files/nothing",
               {"--upload-file", body.string(), service_->origin() + "/files/Bad", "--next", "--cacert",
                service_->caFile().string(), "--write-out", "\nconnects=%{num_connects}\n%{http_code}"});
  EXPECT_EQ(answer.status, 404);
  EXPECT_NE(answer.body.find("\n422"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("connects=0"), std::string::npos) << answer.body;
  // The handler never received the body, yet all 5000 bytes were counted in. They have to be read
  // off the connection, or the next request would begin in the middle of them.
  EXPECT_EQ(settled("PUT /files/Bad").bytesIn, 5000u);
}

}  // namespace
}  // namespace lumarex::test_service
