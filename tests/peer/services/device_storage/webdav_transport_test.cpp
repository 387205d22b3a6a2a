// The WebDAV transport against real servers on loopback (Apache over http
// and https, nginx, rclone): what reaches the server and what each answers,
// stalls and cuts through the stall relay, redirects, and the secret scan.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>

#include "core/async.hpp"
#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/nginx_dav_peer.hpp"
#include "servers/storage/rclone_dav_peer.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/webdav/webdav_address.hpp"
#include "services/device_storage/webdav/webdav_exception.hpp"
#include "services/device_storage/webdav/webdav_storage_transport.hpp"
#include "services/http/http_client.hpp"
#include "services/http/storage_url.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "support/secret_scan.hpp"
#include "support/stall_relay.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Direction = StallRelay::Direction;

// A file that cannot be opened reads as an empty string and not as a failure, so a comparison with
// expected bytes also catches a missing file.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The size seeds the generator, so the same size gives the same bytes in each run, and a failed
// comparison can be repeated. The bytes cover the whole value range, zeros included.
std::string randomBytes(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The status a failed operation carries; none when it did not fail with one.
template <typename T>
std::optional<int> statusOf(Task<T> task, std::string* message = nullptr) {
  // Three outcomes stay apart: a status such as 404, -1 for a transfer failure that carries no
  // status, and none when the task ends normally. An exception of an unrelated type passes through
  // and fails the calling test. `message` is written on failure alone, so after a success it keeps
  // its earlier text.
  try {
    runUntilComplete(std::move(task));
  } catch (const SyncMediaTransferException& failure) {
    if (message) *message = failure.what();
    return failure.storageStatus().value_or(-1);
  }
  return std::nullopt;
}

// Gives the text of the time-out a transfer ends with. A transfer that completes gives "no
// time-out", which then shows up in the failed comparison; an exception of another type passes
// through.
template <typename T>
std::string stallOf(Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const SyncTransferTimeout& timeout) {
    return timeout.what();
  }
  return "no time-out";
}

// One server setup the parameterised tests run against, with the answers in which the servers
// differ. The tests compare against these fields instead of asking which server they have.
struct DavServer {
  const char* name;
  // A factory and not a ready peer: the parameters are built when the tests are registered, while
  // each test needs a server of its own, started in SetUp.
  std::function<std::unique_ptr<DavPeer>()> make;
  // May be set only where `make` gives an ApacheDavPeer, because startPeer casts the peer to that
  // type without a check.
  bool https;
  // What the server answers to a PUT whose parent folder it made earlier
  // was removed behind its back (none: it stores the object all the same).
  std::optional<int> putMissingParent;
  // An interrupted PUT leaves its bytes under the key.
  bool partialAfterCut;
  // Where the server logs its request lines (none for rclone).
  bool logsRequests;
};

// GoogleTest finds this function by its name and argument type and prints the parameter with it,
// instead of dumping the bytes of the struct.
void PrintTo(const DavServer& server, std::ostream* out) {
  *out << server.name;
}

// A temporary folder of the test's own for local files.
class LocalFolder {
 public:
  LocalFolder() {
    // The process id keeps test processes running side by side apart, the counter keeps folders of
    // one process apart: the second folder of process 4711 ends in "4711-2".
    path_ =
        fs::temp_directory_path() / ("lumarex-webdav-" + std::to_string(::getpid()) + "-" + std::to_string(++made_));
    fs::create_directories(path_);
  }
  ~LocalFolder() {
    // With an error code remove_all reports a failure instead of throwing, which must not happen
    // in a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file is closed before a caller uses the path. Writing the same name again replaces the
    // earlier content.
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path_ / name;
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int made_ = 0;
  fs::path path_;
};

// Holds the server, the local files and the secret scan for both fixtures below. It does not
// derive from a GoogleTest class, so it can be combined with TestWithParam as well as with Test
// without a second Test base.
class DavTransportTest {
 protected:
  // Must run before any other helper, since they all read the peer or the server description. For
  // https the switch comes first and its CA path is kept, because transport() decides by `ca_`
  // whether to pass a trusted origin.
  void startPeer(const DavServer& server) {
    server_ = server;
    peer_ = server.make();
    if (server.https) ca_ = static_cast<ApacheDavPeer&>(*peer_).https();
    scan_.add(peer_->password());
    // The password also travels base64 encoded in the Authorization header, so that form is
    // scanned for too. The first 6 characters, "Basic ", are cut off to leave the encoded part.
    scan_.add(webDavBasicAuthorization(peer_->user(), peer_->password()).substr(6));
  }
  // The scan runs while the peer still exists; the reset after it destroys the peer. Fixtures call
  // this from TearDown, so the scan covers what the whole test produced.
  void endPeer() {
    scan_.expectClean();
    peer_.reset();
  }

  // The server's address through `port` (the server's own by default).
  std::string urlVia(int port) const {
    // Tests pass the port of a relay here. The scheme stays that of the server, because the relay
    // stands between the two ends and the transport still speaks to the server through it.
    return std::string(server_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
  }

  // Without arguments the transport signs in to the peer directly with its current password. A URL
  // leads it through a relay or to a redirect, and a password replaces the right one for the
  // refusal tests.
  std::unique_ptr<WebDavStorageTransport> transport(std::string baseUrl = {},
                                                    std::optional<std::string> password = std::nullopt) {
    if (baseUrl.empty()) baseUrl = peer_->url();
    DeviceStorageCredentials credentials(StorageKind::webdav, baseUrl, peer_->user(),
                                         password.value_or(peer_->password()), std::nullopt, std::nullopt);
    // The trusted origin is made from the URL in use and not from the peer's own, so a transport
    // that goes through a relay on another port trusts the test CA as well.
    std::optional<TrustedTestOrigin> trusted;
    if (ca_) trusted = storageTestOrigin(webDavBaseUrl(baseUrl), ca_->c_str());
    return std::make_unique<WebDavStorageTransport>(credentials, trusted, 100ms);
  }

  // Reads the log file anew on each call. For a server without request logging there is nothing to
  // find, so tests check `logsRequests` before they look here.
  std::string accessLog() const { return readAll(peer_->folder().path() / "access.log"); }
  // Waits until the server logged a request line that starts so.
  bool logged(const std::string& requestLine) const {
    // The log puts the request line in quotes. Searching with the opening quote ties the match to
    // the start of that line, while the open end lets "MKCOL /.lumarex-probe-" match whatever
    // follows. The wait is there because the server may write the line after the client already
    // has its answer.
    return waitFor([&] { return accessLog().find("\"" + requestLine) != std::string::npos; });
  }
  // Counts what the log holds at this moment, without waiting as logged() does.
  std::size_t countLogged(const std::string& requestLine) const {
    const std::string log = accessLog();
    std::size_t count = 0;
    // The search goes on one character after the last match, so each request line counts once.
    for (auto at = log.find("\"" + requestLine); at != std::string::npos; at = log.find("\"" + requestLine, at + 1)) {
      ++count;
    }
    return count;
  }

  // Takes the size from the file itself, so the announced length fits the body. The transport is
  // passed by reference and must outlive the task; `upload(*transport(), ...)` inside
  // runUntilComplete works because the temporary lives until the full statement ends.
  Task<void> upload(WebDavStorageTransport& transport, const std::string& key, const fs::path& file,
                    SyncTransferLimits limits = {}) {
    return transport.upload(fs::file_size(file), "image/jpeg", key, file, 60s, limits);
  }

  DavServer server_{};
  std::unique_ptr<DavPeer> peer_;
  // Set for an https peer alone; while empty, transport() passes no trusted origin.
  std::optional<fs::path> ca_;
  SecretScan scan_;
  LocalFolder local_;
};

class WebDavTransportTest : public ::testing::TestWithParam<DavServer>, public DavTransportTest {
 protected:
  void SetUp() override { startPeer(GetParam()); }
  void TearDown() override { endPeer(); }
};

// Follows one object through upload, lookup, download and delete, and compares the transport's
// view with the files on the server's disk at each stage.
TEST_P(WebDavTransportTest, ObjectsGoUnderEncodedNamesAndComeBack) {
  std::string base = peer_->url();
  // Drops the closing "/" so that the next check shows the transport puts it back.
  base.pop_back();
  auto transport = this->transport(base);
  EXPECT_EQ(transport->baseUrl(), peer_->url());
  // A space and two letters outside ASCII, given as UTF-8 bytes. On the wire they must be
  // percent-encoded, c3 a9 as %C3%A9 and the space as %20, while the file on the server keeps the
  // plain bytes.
  const std::string key = "album one/\xc3\xa9t\xc3\xa9 1.jpg";
  const std::string bytes = randomBytes(300'000);
  runUntilComplete(upload(*transport, key, local_.write("src.jpg", bytes)));
  EXPECT_EQ(readAll(peer_->files() / "album one" / "\xc3\xa9t\xc3\xa9 1.jpg"), bytes);
  // Folders are remembered under their encoded names, so the question must be put in that form
  // too.
  EXPECT_TRUE(transport->remembersFolder("album%20one"));
  if (GetParam().logsRequests) {
    EXPECT_TRUE(logged("MKCOL /album%20one/ HTTP")) << accessLog();
    EXPECT_TRUE(logged("PUT /album%20one/%C3%A9t%C3%A9%201.jpg HTTP")) << accessLog();
  }
  EXPECT_TRUE(runUntilComplete(transport->exists(key)));
  EXPECT_FALSE(runUntilComplete(transport->exists("album one/absent.jpg")));

  // Nothing has made the "down" folder yet, so the download has to create it.
  const fs::path target = local_.path() / "down" / "copy.jpg";
  runUntilComplete(transport->downloadToFile({}, key, target, 60s));
  EXPECT_EQ(readAll(target), bytes);
  // A missing object: the transfer client's failure, and no file.
  const fs::path missing = local_.path() / "down" / "missing.jpg";
  EXPECT_EQ(statusOf(transport->downloadToFile({}, "album one/absent.jpg", missing, 60s)), 404);
  EXPECT_FALSE(fs::exists(missing));

  runUntilComplete(transport->deleteObject(key));
  EXPECT_FALSE(fs::exists(peer_->files() / "album one" / "\xc3\xa9t\xc3\xa9 1.jpg"));
  // Already gone (404) is no failure.
  EXPECT_EQ(statusOf(transport->deleteObject(key)), std::nullopt);
}

// Two transports, one given the address with its closing "/" and one without, must work on the
// same marker file. Each reads what the other wrote.
TEST_P(WebDavTransportTest, MarkerIsWrittenReadAndMissingReadsAsNone) {
  auto withoutSlash = transport(peer_->url().substr(0, peer_->url().size() - 1));
  auto withSlash = transport();
  // A missing marker is an ordinary answer, none, and not a failure.
  EXPECT_EQ(runUntilComplete(withSlash->readLocationId()), std::nullopt);
  const std::string id = newDeviceStorageLocationId();
  runUntilComplete(withoutSlash->writeLocationId(id));
  // The file ends in a line break that reading takes off again, as the next check shows.
  EXPECT_EQ(readAll(peer_->files() / ".lumarex-location"), id + "\n");
  EXPECT_EQ(runUntilComplete(withSlash->readLocationId()), id);
  runUntilComplete(withSlash->writeLocationId("second-id"));
  EXPECT_EQ(runUntilComplete(withoutSlash->readLocationId()), "second-id");
}

TEST_P(WebDavTransportTest, ProbePassesAndLeavesNothing) {
  auto transport = this->transport();
  const auto checks = runUntilComplete(transport->probe());
  ASSERT_EQ(checks.size(), 4u);
  // Printing each step's name and detail first shows which one failed; allPassed alone would not.
  for (const auto& check : checks) EXPECT_TRUE(check.passed) << check.name << ": " << check.detail.value_or("");
  EXPECT_TRUE(DeviceStorageCheck::allPassed(checks));
  EXPECT_TRUE(fs::is_empty(peer_->files()));
  if (GetParam().logsRequests) EXPECT_TRUE(logged("MKCOL /.lumarex-probe-")) << accessLog();
}

TEST_P(WebDavTransportTest, FolderAlreadyThereIsRemembered) {
  // This transport is gone after the statement, and what it remembered about "kept" goes with it.
  // The folder itself stays on the server.
  runUntilComplete(transport()->ensureParentExists("kept/a.jpg"));
  ASSERT_TRUE(fs::is_directory(peer_->files() / "kept"));
  // A new transport knows no folder: its MKCOL meets the folder there.
  auto transport = this->transport();
  EXPECT_FALSE(transport->remembersFolder("kept"));
  // Two folders are needed here, "kept" and "kept/deeper". The server's answer that the first one
  // exists must count as success, or the second would not be made.
  runUntilComplete(transport->ensureParentExists("kept/deeper/b.jpg"));
  EXPECT_TRUE(transport->remembersFolder("kept"));
  EXPECT_TRUE(transport->remembersFolder("kept/deeper"));
  EXPECT_TRUE(fs::is_directory(peer_->files() / "kept" / "deeper"));
}

TEST_P(WebDavTransportTest, WrongPasswordIsRefusedWith401Everywhere) {
  const std::string wrong = "not-the-password-7741";
  // The wrong password is sent and refused, but it is a secret like the right one, so the scan
  // looks for it too.
  scan_.add(wrong);
  auto transport = this->transport({}, wrong);
  // exists() answers a refusal with false, unlike the operations below, which fail with the
  // status.
  EXPECT_FALSE(runUntilComplete(transport->exists("a.jpg")));
  std::string printed;
  EXPECT_EQ(statusOf(transport->readLocationId(), &printed), 401);
  EXPECT_EQ(printed, "WebDavException(401): Could not read the storage location marker.");
  EXPECT_EQ(statusOf(transport->writeLocationId("id")), 401);
  EXPECT_EQ(statusOf(transport->deleteObject("a.jpg")), 401);
  EXPECT_EQ(statusOf(upload(*transport, "a.jpg", local_.write("a.jpg", "bytes"))), 401);
  // With a folder in the key the refusal comes one step earlier, at the MKCOL, so the message
  // speaks of creating a folder and not of storing a file.
  EXPECT_EQ(statusOf(upload(*transport, "folder/a.jpg", local_.write("a.jpg", "bytes")), &printed), 401);
  EXPECT_EQ(printed, "WebDavException(401): Could not create a folder on the storage server.");
  EXPECT_EQ(statusOf(transport->downloadToFile({}, "a.jpg", local_.path() / "a-copy.jpg", 60s)), 401);
  EXPECT_FALSE(fs::exists(local_.path() / "a-copy.jpg"));
  EXPECT_TRUE(fs::is_empty(peer_->files()));

  // A failed "connect" is followed by the three other steps, failing too.
  const auto checks = runUntilComplete(transport->probe());
  ASSERT_EQ(checks.size(), 4u);
  EXPECT_EQ(checks[0], (DeviceStorageCheck{"connect", false,
                                           "WebDavException(401): Could not create a folder on the storage server."}));
  // A failed write or read carries no detail here, whereas "connect" and "delete" carry the
  // message of their exception.
  EXPECT_EQ(checks[1], (DeviceStorageCheck{"write", false, std::nullopt}));
  EXPECT_EQ(checks[2], (DeviceStorageCheck{"read", false, std::nullopt}));
  EXPECT_EQ(checks[3], (DeviceStorageCheck{"delete", false,
                                           "WebDavException(401): Could not delete a file from the storage server."}));
  for (const auto& check : checks) EXPECT_EQ(check.detail.value_or("").find(wrong), std::string::npos);
  // The server's log proves that the later steps were really sent after the failed "connect" and
  // not just reported as failed.
  if (GetParam().logsRequests) {
    EXPECT_TRUE(logged("PUT /.lumarex-probe-")) << accessLog();
    EXPECT_TRUE(logged("GET /.lumarex-probe-")) << accessLog();
    EXPECT_TRUE(logged("DELETE /.lumarex-probe-")) << accessLog();
  }
}

TEST_P(WebDavTransportTest, Utf8PasswordSignsIn) {
  // The password holds a letter of two UTF-8 bytes and a colon. Basic authorization joins user and
  // password with a colon and splits at the first one, so a colon within the password must
  // survive. The restart comes before transport(), which reads the peer's password when it is
  // called.
  peer_->restartWithPassword("p\xc3\xa4:ss");
  auto transport = this->transport();
  const auto checks = runUntilComplete(transport->probe());
  EXPECT_TRUE(DeviceStorageCheck::allPassed(checks)) << (checks.empty() ? "" : checks[0].detail.value_or(""));
}

TEST_P(WebDavTransportTest, StalledTransfersFailBothWays) {
  // 16 MiB is more than the socket buffers on the way are expected to take in, so a frozen
  // transfer cannot finish on buffering alone.
  const std::string bytes = randomBytes(16 * 1024 * 1024);
  const fs::path source = local_.write("big.bin", bytes);
  // Goes directly to the server, so the download further down has an object to fetch.
  runUntilComplete(upload(*transport(), "big.bin", source));
  StallRelay relay(peer_->port());
  auto transport = this->transport(urlVia(relay.port()));
  // The stall limit of 2 seconds lies far below the 60 seconds the transfers are given, so the
  // failure seen must come from the stall.
  const SyncTransferLimits limits{.bytesPerSecond = std::nullopt, .stallLimit = 2s};

  relay.freeze(Direction::toServer);
  EXPECT_EQ(stallOf(upload(*transport, "stalled.bin", source, limits)), "The transfer stalled.");
  relay.thaw(Direction::toServer);

  relay.freeze(Direction::toClient);
  const fs::path target = local_.path() / "stalled" / "big.bin";
  EXPECT_EQ(stallOf(transport->downloadToFile(limits, "big.bin", target, 60s)), "The transfer stalled.");
  relay.thaw(Direction::toClient);
  // The download broke off midway, and no part of it may be left at the target.
  EXPECT_FALSE(fs::exists(target));
}

TEST_P(WebDavTransportTest, InterruptedUploadIsReplacedByTheNextOne) {
  const std::string bytes = randomBytes(1024 * 1024);
  const fs::path source = local_.write("cut.bin", bytes);
  {
    StallRelay relay(peer_->port());
    // Of the 1,048,576 bytes of the body the server gets less than a third before the connection
    // is cut.
    relay.cutAfter(300'000);
    auto cut = transport(urlVia(relay.port()));
    // Accepts any exception: the test is about what remains on the server, not about the kind of
    // failure.
    EXPECT_ANY_THROW(runUntilComplete(upload(*cut, "cut.bin", source)));
  }
  auto transport = this->transport();
  // What the cut left under the key, as the server keeps it.
  if (GetParam().partialAfterCut) {
    // The server may still be busy with the cut request when the client has already failed, so the
    // partial object is waited for.
    EXPECT_TRUE(waitFor([&] { return runUntilComplete(transport->exists("cut.bin")); }));
    EXPECT_LT(fs::file_size(peer_->files() / "cut.bin"), bytes.size());
  } else {
    EXPECT_FALSE(runUntilComplete(transport->exists("cut.bin")));
  }
  // The same key again: a partial object left by the cut must be replaced whole, not kept or
  // extended.
  runUntilComplete(upload(*transport, "cut.bin", source));
  EXPECT_EQ(readAll(peer_->files() / "cut.bin"), bytes);
}

TEST_P(WebDavTransportTest, MissingParentAnswerIsPinned) {
  // The folder goes behind the transport's back: it still remembers it.
  auto transport = this->transport();
  const fs::path source = local_.write("a.jpg", "jpeg bytes");
  runUntilComplete(upload(*transport, "gone/a.jpg", source));
  fs::remove_all(peer_->files() / "gone");
  // The transport believes "gone" exists and sends no MKCOL, so the PUT itself meets the missing
  // folder. The expected result is 409, 500 or no failure, depending on the server.
  EXPECT_EQ(statusOf(upload(*transport, "gone/b.jpg", source)), GetParam().putMissingParent);
  // Only a 409 makes it forget its folders.
  EXPECT_EQ(transport->remembersFolder("gone"), GetParam().putMissingParent != 409);
  // A server that reports no failure must have made the folder itself and stored the object.
  if (!GetParam().putMissingParent) EXPECT_EQ(readAll(peer_->files() / "gone" / "b.jpg"), "jpeg bytes");
}

// Runs each test above once per server. The values follow the field order of DavServer: name,
// factory, https, answer to a missing parent, partial object after a cut, request log. The names
// become test name suffixes, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, WebDavTransportTest,
    ::testing::Values(
        DavServer{"apache", [] { return std::make_unique<ApacheDavPeer>(); }, false, 409, false, true},
        DavServer{"apacheHttps", [] { return std::make_unique<ApacheDavPeer>(); }, true, 409, false, true},
        DavServer{"nginx", [] { return std::make_unique<NginxDavPeer>(); }, false, 500, false, true},
        DavServer{"rclone", [] { return std::make_unique<RcloneDavPeer>(); }, false, std::nullopt, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Apache alone can be told to redirect and to change its password while it
// runs.
class ApacheWebDavTest : public ::testing::Test, public DavTransportTest {
 protected:
  void SetUp() override {
    startPeer({"apache", [] { return std::make_unique<ApacheDavPeer>(); }, false, 409, false, true});
  }
  void TearDown() override { endPeer(); }
  // The cast holds because SetUp makes an ApacheDavPeer in this fixture.
  ApacheDavPeer& apache() { return static_cast<ApacheDavPeer&>(*peer_); }
};

TEST_F(ApacheWebDavTest, AfterA409TheNextUploadMakesItsFoldersAgain) {
  auto transport = this->transport();
  const fs::path source = local_.write("a.jpg", "jpeg bytes");
  runUntilComplete(upload(*transport, "gone/a.jpg", source));
  // Waits until the first MKCOL is in the log, so that the count at the end includes it.
  ASSERT_TRUE(logged("MKCOL /gone/ HTTP"));
  fs::remove_all(peer_->files() / "gone");
  // This upload fails and is not repeated by the transport; its effect is that the remembered
  // folders are dropped.
  EXPECT_EQ(statusOf(upload(*transport, "gone/b.jpg", source)), 409);
  EXPECT_FALSE(transport->remembersFolder("gone"));
  runUntilComplete(upload(*transport, "gone/b.jpg", source));
  EXPECT_EQ(readAll(peer_->files() / "gone" / "b.jpg"), "jpeg bytes");
  // One MKCOL from the first upload and one from the third. The second sent none, as it still
  // remembered the folder.
  EXPECT_EQ(countLogged("MKCOL /gone/ HTTP"), 2u);
}

// Nothing follows a redirect: the answer is a failure with its status, and
// the place it points to (over http or https) is never contacted.
TEST_F(ApacheWebDavTest, RedirectsAreNeverFollowed) {
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    // A listener at the place the redirect points to. Its count of accepted connections would
    // reveal a transport that followed.
    StallRelay elsewhere(peer_->port());
    const std::string moved =
        apache().redirectTo(std::string(scheme) + "://127.0.0.1:" + std::to_string(elsewhere.port()) + "/");
    auto transport = this->transport(moved);
    std::string printed;
    EXPECT_EQ(statusOf(transport->readLocationId(), &printed), 302);
    EXPECT_EQ(printed, "WebDavException(302): Could not read the storage location marker.");
    EXPECT_EQ(statusOf(transport->writeLocationId("id")), 302);
    // A redirect also counts as "not there" for exists(), while the operations around it fail with
    // 302.
    EXPECT_FALSE(runUntilComplete(transport->exists("a.jpg")));
    EXPECT_EQ(statusOf(upload(*transport, "a.jpg", local_.write("a.jpg", "jpeg bytes"))), 302);
    EXPECT_EQ(statusOf(transport->downloadToFile({}, "a.jpg", local_.path() / "moved.jpg", 60s)), 302);
    EXPECT_FALSE(fs::exists(local_.path() / "moved.jpg"));
    EXPECT_EQ(statusOf(transport->ensureParentExists("folder/a.jpg")), 302);
    EXPECT_EQ(elsewhere.accepted(), 0);
  }
}

TEST_F(ApacheWebDavTest, NewPasswordOnTheServerRefusesTheNextUpload) {
  auto transport = this->transport();
  const fs::path source = local_.write("a.jpg", "jpeg bytes");
  runUntilComplete(upload(*transport, "a.jpg", source));
  // The transport was built with the old password and keeps it, so its next request is refused
  // although the one before was accepted.
  apache().setPassword("changed-password-5521");
  scan_.add("changed-password-5521");
  EXPECT_EQ(statusOf(upload(*transport, "b.jpg", source)), 401);
  EXPECT_FALSE(fs::exists(peer_->files() / "b.jpg"));
}

TEST_F(ApacheWebDavTest, UntrustedCertificateFailsTheProbe) {
  // Has to come before the credentials are made, so that they take the address of the https
  // server.
  apache().https();
  // No test CA: the system store decides, and it does not know this one.
  DeviceStorageCredentials credentials(StorageKind::webdav, peer_->url(), peer_->user(), peer_->password(),
                                       std::nullopt, std::nullopt);
  WebDavStorageTransport transport(credentials);
  const auto checks = runUntilComplete(transport.probe());
  ASSERT_EQ(checks.size(), 4u);
  EXPECT_FALSE(checks[0].passed);
  // The detail must name the TLS layer, to show that the certificate was the cause and not, say, a
  // refused connection.
  EXPECT_NE(checks[0].detail.value_or("").find("SSL"), std::string::npos) << checks[0].detail.value_or("");
  EXPECT_TRUE(fs::is_empty(peer_->files()));
}

// `close` ends a small request and a transfer that wait on the server at
// once, instead of after their time limits.
TEST_F(ApacheWebDavTest, CloseEndsEverythingInFlight) {
  runUntilComplete(upload(*transport(), "a.jpg", local_.write("a.jpg", "jpeg bytes")));
  StallRelay relay(peer_->port());
  // Frozen before the transport connects: requests still reach the server, but no answer comes
  // back, so both operations hang.
  relay.freeze(Direction::toClient);
  auto transport = this->transport(urlVia(relay.port()));
  auto marker = transport->readLocationId();
  auto download = transport->downloadToFile({}, "a.jpg", local_.path() / "closed.jpg", 60s);
  // Both tasks are started by hand because runUntilComplete would wait for the first one to end.
  marker.start();
  download.start();
  // Closing makes sense only with both operations under way: two accepted connections, and request
  // bytes already passed on to the server.
  ASSERT_TRUE(waitFor([&] { return relay.accepted() == 2 && relay.passed(Direction::toServer) > 0; }));
  transport->close();
  // Both tasks must be done before their results are asked for below, hence ASSERT and not EXPECT.
  ASSERT_TRUE(waitFor([&] { return marker.done() && download.done(); }));
  EXPECT_THROW(marker.result(), HttpError);
  EXPECT_THROW(download.result(), HttpError);
  EXPECT_FALSE(fs::exists(local_.path() / "closed.jpg"));
  relay.thaw(Direction::toClient);
}

// The factory of builds with test hooks trusts the CA named by the test
// variable for a loopback https server.
TEST_F(ApacheWebDavTest, FactoryTrustsTheTestCaFromItsVariable) {
  const fs::path ca = apache().https();
  const DeviceStorageCredentials credentials(StorageKind::webdav, peer_->url(), peer_->user(), peer_->password(),
                                             std::nullopt, std::nullopt);
  ::setenv(kStorageTestCaVariable, ca.c_str(), 1);
  // The variable is read when the transport is created. This one keeps trusting the CA although
  // the variable is removed before its probe runs, and the one created afterwards does not.
  const auto trusted = createPlatformDeviceStorageTransport(credentials, nullptr);
  ::unsetenv(kStorageTestCaVariable);
  const auto untrusted = createPlatformDeviceStorageTransport(credentials, nullptr);
  EXPECT_TRUE(DeviceStorageCheck::allPassed(runUntilComplete(trusted->probe())));
  EXPECT_FALSE(runUntilComplete(untrusted->probe())[0].passed);
}

// nginx refuses MKCOL on a folder URL without its "/"; the transport adds it.
TEST(NginxWebDav, FreshNestedKeyUploads) {
  NginxDavPeer nginx;
  DeviceStorageCredentials credentials(StorageKind::webdav, nginx.url(), nginx.user(), nginx.password(), std::nullopt,
                                       std::nullopt);
  WebDavStorageTransport transport(credentials);
  LocalFolder local;
  const fs::path source = local.write("a.jpg", "jpeg bytes");
  // The size, 10, is the length of "jpeg bytes". The key needs three nested folders, none of which
  // exists yet.
  runUntilComplete(transport.upload(10, "image/jpeg", "y2026/m01/d02/a.jpg", source, 60s));
  EXPECT_EQ(readAll(nginx.files() / "y2026" / "m01" / "d02" / "a.jpg"), "jpeg bytes");

  // Sends the MKCOL without the closing "/" by hand, to pin the refusal that makes the transport's
  // "/" necessary.
  HttpClient raw{ServiceEndpoint(nginx.url())};
  HttpRequest mkcol{.method = "MKCOL", .url = nginx.url() + "plain"};
  mkcol.headers.emplace_back("Authorization", webDavBasicAuthorization(nginx.user(), nginx.password()));
  // Plain http has to be allowed explicitly, as the client does not send to it by default.
  mkcol.redirects.schemes = HttpSchemes::httpAndHttps;
  EXPECT_EQ(runUntilComplete(raw.send(mkcol)).status, 409);
}

}  // namespace
}  // namespace lumarex::testing
