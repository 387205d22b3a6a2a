// The three WebDAV peers driven by curl: folders, uploads, listings, the
// disk-full stand-in, and Apache's TLS, redirect and password change.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/nginx_dav_peer.hpp"
#include "servers/storage/rclone_dav_peer.hpp"
#include "storage_clients.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// Repeats the 23 letters A to W. As 23 does not divide a power of two, a block put in the wrong
// place shows up: 4096 bytes further on, the pattern has moved by two letters.
std::string bytes(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + i % 23);
  return text;
}

// A file that cannot be opened reads as an empty string, so a missing upload fails the comparison
// with its content.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct DavServer {
  const char* name;
  // Creates the peer only when a test calls it, so each test gets its own server and registering
  // the suite creates none.
  std::function<std::unique_ptr<DavPeer>()> make;
};

class DavPeers : public ::testing::TestWithParam<DavServer> {};

TEST_P(DavPeers, MakesFoldersTakesUploadsAndListsThem) {
  auto peer = GetParam().make();
  ClientFolder client;
  const std::string content = bytes(250000);
  const auto upload = client.write("photo.jpg", content);
  EXPECT_EQ(davRequest(client, *peer, {"-X", "MKCOL"}, "album/").status, 201) << peer->describe();
  // The URL carries the space as %20, and the server must decode it: the file on disk is then
  // looked up with a real space.
  const auto put = davRequest(client, *peer, {"-T", upload.string()}, "album/photo%20one.jpg");
  EXPECT_TRUE(put.status == 201 || put.status == 204) << put.status << "\n" << peer->describe();
  EXPECT_EQ(readFile(peer->files() / "album" / "photo one.jpg"), content);

  // Depth 1 asks for the folder and its direct children. The listing gives names in their encoded
  // form, so the search is for %20.
  const auto listing = davRequest(client, *peer, {"-X", "PROPFIND", "-H", "Depth: 1"}, "album/");
  EXPECT_EQ(listing.status, 207);
  EXPECT_NE(listing.body.find("photo%20one.jpg"), std::string::npos) << listing.body;

  const auto fetched = davRequest(client, *peer, {}, "album/photo%20one.jpg");
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, content);

  const auto unsigned_ = davRequest(client, *peer, {}, "album/photo%20one.jpg", false);
  EXPECT_EQ(unsigned_.status, 401);
}

TEST_P(DavPeers, FileSizeLimitFailsAPut) {
  auto peer = GetParam().make();
  ClientFolder client;
  const auto upload = client.write("big.bin", bytes(400000));
  // The upload is four times this limit, so it cannot be stored whole.
  peer->fileSizeLimit(100000);
  const auto refused = davRequest(client, *peer, {"-T", upload.string()}, "big.bin");
  // Servers fail in different ways here. Status 0 means curl got no HTTP status, which counts as a
  // refusal too.
  EXPECT_TRUE(refused.status >= 400 || refused.status == 0) << refused.status << "\n" << peer->describe();
  // A server may leave a partial file or none. Either is accepted, as long as the limit held.
  if (fs::exists(peer->files() / "big.bin")) EXPECT_LE(fs::file_size(peer->files() / "big.bin"), 100000u);
  // Lifting the limit on the same peer shows that it survived the failure, and the full size
  // afterwards shows that no cut-off remainder stayed in place.
  peer->fileSizeLimit(std::nullopt);
  const auto taken = davRequest(client, *peer, {"-T", upload.string()}, "big.bin");
  EXPECT_TRUE(taken.status == 201 || taken.status == 204) << taken.status;
  EXPECT_EQ(fs::file_size(peer->files() / "big.bin"), 400000u);
}

// The last argument names the tests after their server, as in
// Servers/DavPeers.FileSizeLimitFailsAPut/nginx. GoogleTest requires these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, DavPeers,
                         ::testing::Values(DavServer{"apache", [] { return std::make_unique<ApacheDavPeer>(); }},
                                           DavServer{"nginx", [] { return std::make_unique<NginxDavPeer>(); }},
                                           DavServer{"rclone", [] { return std::make_unique<RcloneDavPeer>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApacheDavPeer, ServesHttpsWithTheThrowAwayCa) {
  ApacheDavPeer apache;
  ClientFolder client;
  // Read before https() so that the check after it can show that switching to TLS keeps the port.
  const int port = apache.port();
  const auto ca = apache.https();
  EXPECT_EQ(apache.port(), port);
  EXPECT_TRUE(apache.url().starts_with("https://127.0.0.1:"));
  EXPECT_EQ(davRequest(client, apache, {"--cacert", ca.string(), "-X", "MKCOL"}, "secure/").status, 201)
      << apache.describe();
  // Without the CA the certificate is not trusted.
  const auto untrusted = davRequest(client, apache, {"-X", "MKCOL"}, "other/");
  EXPECT_EQ(untrusted.status, 0);
  // Exit code 60 is curl's failure to verify the server's certificate, which tells this apart from
  // other failures without a status.
  EXPECT_EQ(untrusted.run.exitCode, 60) << untrusted.run.output;
}

TEST(ApacheDavPeer, RedirectsOnePath) {
  ApacheDavPeer apache;
  ClientFolder client;
  // Nothing has to listen at the target, because the test checks the 302 itself. The rest of the
  // path, photo.jpg, must be carried over into the Location header.
  const std::string moved = apache.redirectTo("http://127.0.0.1:9/elsewhere/");
  const auto answer = curlRequest(client, {}, moved + "photo.jpg", apache.user(), apache.password());
  EXPECT_EQ(answer.status, 302);
  EXPECT_NE(answer.headers.find("Location: http://127.0.0.1:9/elsewhere/photo.jpg"), std::string::npos)
      << answer.headers;
  EXPECT_EQ(davRequest(client, apache, {"-X", "MKCOL"}, "still/").status, 201);
}

TEST(ApacheDavPeer, SetPasswordTakesEffectWhileRunning) {
  ApacheDavPeer apache;
  ClientFolder client;
  // The old password has to be saved before setPassword(), to be tried against the running server
  // afterwards.
  const std::string before = apache.password();
  const pid_t served = apache.pid();
  apache.setPassword("a-new-storage-password");
  EXPECT_EQ(apache.pid(), served) << "the same server, not restarted";
  const std::string folder = apache.url() + "after/";
  // Both requests name the same folder, and the refused one comes first. The 201 that follows
  // therefore also shows that the old password created nothing.
  EXPECT_EQ(curlRequest(client, {"-X", "MKCOL"}, folder, apache.user(), before).status, 401);
  EXPECT_EQ(curlRequest(client, {"-X", "MKCOL"}, folder, apache.user(), "a-new-storage-password").status, 201);
}

}  // namespace
}  // namespace lumarex::testing
