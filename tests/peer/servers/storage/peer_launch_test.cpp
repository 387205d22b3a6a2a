// The common launcher: a peer that cannot start fails fast with its command
// and log, ports are retried, nothing listens beyond loopback, the file size
// limit reaches every process, peers run side by side, and no process
// outlives its peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "servers/storage/apache_dav_peer.hpp"
#include "servers/storage/async_ssh_peer.hpp"
#include "servers/storage/nginx_dav_peer.hpp"
#include "servers/storage/rclone_dav_peer.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "storage_clients.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Three attempts that each waited out the peer's 10 s start limit would take
// 30 s; a failure seen at once takes a fraction of that, even on a busy
// machine where sshd alone needs a few seconds to start.
constexpr auto kThreeQuickFailures = std::chrono::seconds(25);

// A port this test holds, so that no peer can listen on it.
class HeldPort {
 public:
  HeldPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~HeldPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && line[close + 2] != 'Z';
}

TEST(PeerLaunch, AMissingProgramFailsAtOnceNamingIt) {
  PeerFolder folder("missing", PeerUser::forThisProcess());
  const auto start = Clock::now();
  try {
    PeerProcess process({.argv = {"/usr/sbin/no-such-storage-server"}, .log = folder.path() / "log"}, folder.user());
    FAIL() << "started a missing program";
  } catch (const PeerStartError& error) {
    EXPECT_NE(std::string(error.what()).find("/usr/sbin/no-such-storage-server is missing"), std::string::npos);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(PeerLaunch, ABadConfigurationFailsWithTheServersWords) {
  SshdPeer sshd;
  const auto start = Clock::now();
  try {
    sshd.ciphers({"no-such-cipher"});
    FAIL() << "sshd took an unknown cipher";
  } catch (const PeerStartError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("sshd refused its configuration"), std::string::npos) << text;
    EXPECT_NE(text.find("/usr/sbin/sshd -t -f"), std::string::npos) << text;
    EXPECT_NE(text.find("no-such-cipher"), std::string::npos) << text;
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(PeerLaunch, AServerThatEndsAtOnceIsTriedThreeTimesThenReported) {
  PeerFolder folder("ends", PeerUser::forThisProcess());
  int port = 0;
  const auto start = Clock::now();
  try {
    launchOnPort(
        [&](int) {
          return PeerCommand{
              .argv = {"/usr/sbin/nginx", "-p", folder.path().string(), "-c", (folder.path() / "absent.conf").string(),
                       "-e", (folder.path() / "error.log").string(), "-g", "daemon off;"},
              .environment = folder.environment(),
              .log = folder.path() / "nginx.log"};
        },
        folder.user(), port);
    FAIL() << "nginx started without its configuration";
  } catch (const PeerStartError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("attempt 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("attempt 4"), std::string::npos) << text;
    EXPECT_NE(text.find("absent.conf"), std::string::npos) << text;
    EXPECT_NE(text.find("command: "), std::string::npos) << text;
  }
  EXPECT_LT(Clock::now() - start, kThreeQuickFailures);
}

TEST(PeerLaunch, APortTakenThreeTimesFailsWithoutWaitingOutItsStarts) {
  HeldPort held;
  const auto start = Clock::now();
  try {
    SshdPeer sshd([&] { return held.port(); });
    FAIL() << "sshd listened on a taken port";
  } catch (const PeerStartError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("attempt 3 on port " + std::to_string(held.port())), std::string::npos) << text;
    EXPECT_NE(text.find("Address already in use"), std::string::npos) << text;
  }
  EXPECT_LT(Clock::now() - start, kThreeQuickFailures);
}

TEST(PeerLaunch, APortTakenOnceIsRetriedOnAnother) {
  HeldPort held;
  int asked = 0;
  ApacheDavPeer apache([&] { return ++asked == 1 ? held.port() : freeLoopbackPort(); });
  EXPECT_EQ(asked, 2);
  EXPECT_NE(apache.port(), held.port());
}

TEST(PeerLaunch, APeerListeningBeyondLoopbackIsRefused) {
  PeerFolder folder("wide", PeerUser::forThisProcess());
  int port = 0;
  try {
    launchOnPort(
        [&](int chosen) {
          return PeerCommand{
              .argv = {"/usr/bin/python3", "-m", "http.server", "--bind", "0.0.0.0", std::to_string(chosen)},
              .environment = folder.environment(),
              .workingDirectory = folder.path(),
              .log = folder.path() / "http.log"};
        },
        folder.user(), port);
    FAIL() << "a server on every address was taken for a peer";
  } catch (const PeerStartError& error) {
    EXPECT_NE(std::string(error.what()).find("listens beyond 127.0.0.1"), std::string::npos) << error.what();
  }
}

TEST(PeerLaunch, TheFileSizeLimitReachesEveryProcessAndFailsWrites) {
  PeerFolder folder("limit", PeerUser::forThisProcess());
  // A shell and the program it starts: the limit and the ignored SIGXFSZ
  // are inherited, so the write fails (EFBIG) instead of killing it.
  PeerProcess process({.argv = {"/bin/sh", "-c", "head -c 100000 /dev/zero > big; echo $? > status"},
                       .environment = folder.environment(),
                       .workingDirectory = folder.path(),
                       .log = folder.path() / "log",
                       .fileSizeLimit = 30000},
                      folder.user());
  ASSERT_TRUE(waitFor([&] { return !process.running(); }));
  std::ifstream status(folder.path() / "status");
  int code = -1;
  status >> code;
  EXPECT_EQ(code, 1) << "head was told the write failed";
  EXPECT_EQ(fs::file_size(folder.path() / "big"), 30000u);
}

TEST(PeerLaunch, TwoSetsOfPeersRunSideBySide) {
  struct Set {
    SshdPeer sshd;
    AsyncSshPeer fault;
    ApacheDavPeer apache;
    NginxDavPeer nginx;
    RcloneDavPeer rclone;
  };
  Set first;
  Set second;
  std::set<int> ports;
  for (Set* set : {&first, &second}) {
    for (int port : {set->sshd.port(), set->fault.port(), set->apache.port(), set->nginx.port(), set->rclone.port()}) {
      ports.insert(port);
    }
  }
  EXPECT_EQ(ports.size(), 10u);

  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  int index = 0;
  for (Set* set : {&first, &second}) {
    const std::string name = "set" + std::to_string(++index) + ".txt";
    const auto file = client.write(name, name);
    set->sshd.authorizedKeys({key.publicKey});
    set->fault.authorizedKeys({key.publicKey});
    EXPECT_TRUE(sftpBatch(client, {set->sshd.port(), set->sshd.user(), set->sshd.knownHosts()}, key,
                          "put " + name + " " + (set->sshd.files() / name).string() + "\n")
                    .ok());
    EXPECT_TRUE(
        sftpBatch(client, {set->fault.port(), set->fault.user(), set->fault.knownHosts()}, key, "put " + name + "\n")
            .ok());
    for (DavPeer* dav : std::initializer_list<DavPeer*>{&set->apache, &set->nginx, &set->rclone}) {
      EXPECT_EQ(davRequest(client, *dav, {"-T", file.string()}, name).status, 201) << dav->describe();
    }
  }
  // Each file went to its own set only.
  EXPECT_TRUE(fs::exists(first.sshd.files() / "set1.txt"));
  EXPECT_FALSE(fs::exists(first.sshd.files() / "set2.txt"));
  EXPECT_TRUE(fs::exists(second.fault.loginFolder() / "set2.txt"));
  EXPECT_FALSE(fs::exists(second.fault.loginFolder() / "set1.txt"));
  EXPECT_TRUE(fs::exists(second.nginx.files() / "set2.txt"));
  EXPECT_FALSE(fs::exists(first.rclone.files() / "set2.txt"));
}

TEST(PeerLaunch, APeerLeftRunningEndsWithItsFixtureSessionsIncluded) {
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  std::vector<pid_t> started;
  {
    auto sshd = std::make_unique<SshdPeer>();
    sshd->authorizedKeys({key.publicKey});
    PeerProcess session(
        PeerCommand{.argv = sftpSessionCommand(client, {sshd->port(), sshd->user(), sshd->knownHosts()}, key),
                    .environment = {{"HOME", client.path().string()}},
                    .log = client.path() / "session.log",
                    .pipes = true},
        PeerUser{.name = "", .dropped = false});
    ASSERT_TRUE(waitFor([&] { return sshd->log().find("Accepted publickey") != std::string::npos; }));
    // The per-connection processes run in sessions of their own, outside
    // sshd's process group.
    started.push_back(sshd->pid());
    std::ifstream children("/proc/" + std::to_string(sshd->pid()) + "/task/" + std::to_string(sshd->pid()) +
                           "/children");
    pid_t child = 0;
    while (children >> child) started.push_back(child);
    ASSERT_GT(started.size(), 1u);
    // No stop(): the peer goes while its client is still signed in.
    sshd.reset();
    for (pid_t pid : started) EXPECT_FALSE(alive(pid)) << pid << " outlived its peer";
  }
  EXPECT_TRUE(livePeerProcesses().empty());
}

}  // namespace
}  // namespace lumarex::testing
