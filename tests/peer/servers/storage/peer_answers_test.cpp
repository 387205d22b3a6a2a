// What each real storage server answers where servers differ. The app's
// transports are written against these answers; a server update that
// changes one shows up here first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/nginx_dav_peer.hpp"
#include "servers/storage/rclone_dav_peer.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "storage_clients.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

uid_t ownerOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "Uid:") {
      uid_t real = 0;
      status >> real;
      return real;
    }
  }
  return static_cast<uid_t>(-1);
}

TEST(SshdPeerAnswers, SignsInItsOwnUserByKeyAndWritesUnderAnAbsoluteRoot) {
  SshdPeer sshd;
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({key.publicKey});
  const PeerUser expected = PeerUser::forThisProcess();
  EXPECT_EQ(sshd.user(), expected.name);
  // Never root: under root the server runs as nobody through setpriv.
  EXPECT_EQ(ownerOf(sshd.pid()), expected.uid);
  EXPECT_NE(ownerOf(sshd.pid()), 0u);
  const fs::path root = sshd.files() / "library";
  client.write("photo.jpg", "jpeg bytes");
  const auto result = sftpBatch(
      client, {sshd.port(), sshd.user(), sshd.knownHosts()}, key,
      "mkdir " + root.string() + "\nput photo.jpg " + root.string() + "/photo.jpg\nls -l " + root.string() + "\n");
  ASSERT_TRUE(result.ok()) << result.output << "\n" << sshd.describe();
  std::ifstream stored(root / "photo.jpg");
  std::string content((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "jpeg bytes");
  struct stat info {};
  ASSERT_EQ(::stat((root / "photo.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, expected.uid) << "written by the user sshd runs as";
  EXPECT_NE(info.st_uid, 0u);
}

using DavFactory = std::function<std::unique_ptr<DavPeer>()>;

struct DavAnswers {
  const char* server;
  DavFactory make;
  int mkcolWithoutSlash;    // MKCOL "folder" (no trailing "/") on a new folder
  int mkcolExisting;        // MKCOL on a folder that is there
  int putMissingParent;     // PUT "missing/file"
  int deleteMissing;        // DELETE of a file that is not there
  int headUnsigned;         // HEAD without credentials
  bool partialAtFinalName;  // an interrupted PUT leaves its bytes under the final name
};

void PrintTo(const DavAnswers& answers, std::ostream* out) {
  *out << answers.server;
}

class DavPeerAnswers : public ::testing::TestWithParam<DavAnswers> {};

TEST_P(DavPeerAnswers, PinsStatuses) {
  const auto& expected = GetParam();
  auto peer = expected.make();
  ClientFolder client;
  EXPECT_EQ(davRequest(client, *peer, {"-X", "MKCOL"}, "made").status, expected.mkcolWithoutSlash) << peer->describe();
  ASSERT_EQ(davRequest(client, *peer, {"-X", "MKCOL"}, "there/").status, 201);
  EXPECT_EQ(davRequest(client, *peer, {"-X", "MKCOL"}, "there/").status, expected.mkcolExisting);
  client.write("file", "bytes");
  EXPECT_EQ(davRequest(client, *peer, {"-T", (client.path() / "file").string()}, "missing/file").status,
            expected.putMissingParent);
  EXPECT_FALSE(fs::exists(peer->files() / "missing" / "file"));
  EXPECT_EQ(davRequest(client, *peer, {"-X", "DELETE"}, "absent.jpg").status, expected.deleteMissing);
  EXPECT_EQ(davRequest(client, *peer, {"-I"}, "there/", false).status, expected.headUnsigned);
}

// Sends the head of a PUT of 100,000 bytes and 40,000 of them, then closes.
void interruptedPut(const DavPeer& peer, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(peer.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string credentials = peer.user() + ":" + peer.password();
  std::string encoded;
  {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 2 < credentials.size(); i += 3) {
      const unsigned v = (static_cast<unsigned char>(credentials[i]) << 16) |
                         (static_cast<unsigned char>(credentials[i + 1]) << 8) |
                         static_cast<unsigned char>(credentials[i + 2]);
      for (int s = 18; s >= 0; s -= 6) encoded += table[(v >> s) & 63];
    }
    if (i < credentials.size()) {
      unsigned v = static_cast<unsigned char>(credentials[i]) << 16;
      if (i + 1 < credentials.size()) v |= static_cast<unsigned char>(credentials[i + 1]) << 8;
      encoded += table[(v >> 18) & 63];
      encoded += table[(v >> 12) & 63];
      encoded += i + 1 < credentials.size() ? table[(v >> 6) & 63] : '=';
      encoded += '=';
    }
  }
  const std::string head = "PUT /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + encoded +
                           "\r\nContent-Length: 100000\r\n\r\n";
  const std::string part(40000, 'x');
  ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  // The server has the bytes once it has read them all; then the client goes.
  shutdown(fd, SHUT_WR);
  char drain[512];
  while (recv(fd, drain, sizeof drain, 0) > 0) {
  }
  close(fd);
}

TEST_P(DavPeerAnswers, InterruptedPut) {
  const auto& expected = GetParam();
  auto peer = expected.make();
  interruptedPut(*peer, "cut.bin");
  const fs::path final = peer->files() / "cut.bin";
  // The server answered (or closed) after the body ended early, so it is done
  // with the request: what is there now stays.
  ClientFolder client;
  EXPECT_EQ(davRequest(client, *peer, {"-I"}, "").status > 0, true);
  if (expected.partialAtFinalName) {
    ASSERT_TRUE(fs::exists(final)) << peer->describe();
    EXPECT_EQ(fs::file_size(final), 40000u);
  } else {
    EXPECT_FALSE(fs::exists(final)) << fs::file_size(final);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, DavPeerAnswers,
                         ::testing::Values(DavAnswers{"apache", [] { return std::make_unique<ApacheDavPeer>(); }, 201,
                                                      405, 409, 404, 401, false},
                                           DavAnswers{"nginx", [] { return std::make_unique<NginxDavPeer>(); }, 409,
                                                      405, 500, 404, 401, false},
                                           DavAnswers{"rclone", [] { return std::make_unique<RcloneDavPeer>(); }, 201,
                                                      201, 404, 404, 401, true}),
                         [](const auto& info) { return std::string(info.param.server); });

}  // namespace
}  // namespace lumarex::testing
