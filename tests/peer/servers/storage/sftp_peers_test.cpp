// The two SFTP peers driven by OpenSSH's own clients: files go both ways,
// and every operation of the peers shows in what a client sees.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "servers/storage/async_ssh_peer.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "storage_clients.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string bytes(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(SftpPeers, PutAndGetOneFileThroughBoth) {
  SshdPeer sshd;
  AsyncSshPeer fault;
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({key.publicKey});
  fault.authorizedKeys({key.publicKey});
  const std::string content = bytes(300000);
  client.write("up.bin", content);

  const std::string sshdRoot = (sshd.files() / "media").string();
  auto viaSshd = sftpBatch(
      client, {sshd.port(), sshd.user(), sshd.knownHosts()}, key,
      "mkdir " + sshdRoot + "\nput up.bin " + sshdRoot + "/a.bin\nget " + sshdRoot + "/a.bin down-sshd.bin\n");
  ASSERT_TRUE(viaSshd.ok()) << viaSshd.output << "\n" << sshd.describe();
  EXPECT_EQ(readFile(sshd.files() / "media" / "a.bin"), content);
  EXPECT_EQ(client.read("down-sshd.bin"), content);

  // Relative paths land in the fault server's login folder.
  auto viaFault = sftpBatch(client, {fault.port(), fault.user(), fault.knownHosts()}, key,
                            "mkdir media\nput up.bin media/a.bin\nget media/a.bin down-fault.bin\n");
  ASSERT_TRUE(viaFault.ok()) << viaFault.output << "\n" << fault.describe();
  EXPECT_EQ(readFile(fault.loginFolder() / "media" / "a.bin"), content);
  EXPECT_EQ(client.read("down-fault.bin"), content);
}

TEST(SftpPeers, ClientKeysComeInEachFormWithTheirPassphrase) {
  ClientFolder client;
  struct Case {
    ClientKeyFormat format;
    const char* header;
  };
  const Case cases[] = {{ClientKeyFormat::openSshEd25519, "-----BEGIN OPENSSH PRIVATE KEY-----"},
                        {ClientKeyFormat::pemRsa, "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED"},
                        {ClientKeyFormat::pkcs8Rsa, "-----BEGIN ENCRYPTED PRIVATE KEY-----"}};
  int index = 0;
  for (const auto& one : cases) {
    const auto key = makeClientKey(client.path(), "key" + std::to_string(index++), one.format, "pass phrase 1");
    EXPECT_TRUE(key.privateText.starts_with(one.header)) << key.privateText.substr(0, 80);
    // The passphrase opens it, and it matches its public line.
    const auto opened =
        runProgram({.argv = {"/usr/bin/ssh-keygen", "-y", "-P", key.passphrase, "-f", key.privateKey.string()}});
    ASSERT_TRUE(opened.ok()) << opened.output;
    EXPECT_TRUE(key.publicKey.starts_with(opened.output.substr(0, opened.output.find_last_not_of("\n") + 1)));
    const auto refused =
        runProgram({.argv = {"/usr/bin/ssh-keygen", "-y", "-P", "wrong", "-f", key.privateKey.string()}});
    EXPECT_FALSE(refused.ok());
  }
}

TEST(SshdPeer, AuthorizedKeysAndAttemptsAndHostKeyChange) {
  SshdPeer sshd;
  ClientFolder client;
  const auto first = makeClientKey(client.path(), "first", ClientKeyFormat::openSshEd25519, "");
  const auto second = makeClientKey(client.path(), "second", ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({first.publicKey});
  const SftpTarget target{sshd.port(), sshd.user(), sshd.knownHosts()};
  EXPECT_TRUE(sftpBatch(client, target, first, "pwd\n").ok());
  const int before = sshd.authAttempts();
  const auto refused = sftpBatch(client, target, second, "pwd\n");
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.output.find("Permission denied"), std::string::npos) << refused.output;
  EXPECT_GT(sshd.authAttempts(), before);

  sshd.authorizedKeys({second.publicKey});
  EXPECT_TRUE(sftpBatch(client, target, second, "pwd\n").ok());

  const int port = sshd.port();
  const auto oldFingerprint = sshd.hostKeys().ed25519.fingerprint;
  sshd.restartWithHostKey(sshd.newHostKeys());
  EXPECT_EQ(sshd.port(), port);
  EXPECT_NE(sshd.hostKeys().ed25519.fingerprint, oldFingerprint);
  const auto changed = sftpBatch(client, target, second, "pwd\n");
  EXPECT_FALSE(changed.ok());
  EXPECT_NE(changed.output.find("REMOTE HOST IDENTIFICATION HAS CHANGED"), std::string::npos) << changed.output;
  EXPECT_TRUE(sftpBatch(client, {port, sshd.user(), sshd.knownHosts()}, second, "pwd\n").ok());
}

TEST(SshdPeer, KillSessionsEndsAnOpenSession) {
  SshdPeer sshd;
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({key.publicKey});
  // An SFTP session held open by its input.
  PeerProcess session(
      PeerCommand{.argv = sftpSessionCommand(client, {sshd.port(), sshd.user(), sshd.knownHosts()}, key),
                  .environment = {{"HOME", client.path().string()}},
                  .log = client.path() / "session.log",
                  .pipes = true},
      PeerUser{.name = "", .dropped = false});
  ASSERT_TRUE(waitFor([&] { return sshd.log().find("Accepted publickey") != std::string::npos; })) << sshd.describe();
  EXPECT_GT(sshd.sessions(), 0);
  sshd.killSessions();
  EXPECT_TRUE(waitFor([&] { return !session.running(); })) << "the client still has its session";
  EXPECT_EQ(sshd.sessions(), 0);
}

TEST(SshdPeer, LoginGraceTimeCiphersAndFileSizeLimit) {
  SshdPeer sshd;
  ClientFolder client;
  const auto key = makeClientKey(client.path(), "id", ClientKeyFormat::openSshEd25519, "");
  sshd.authorizedKeys({key.publicKey});
  const SftpTarget target{sshd.port(), sshd.user(), sshd.knownHosts()};

  sshd.ciphers({"aes128-ctr"});
  const auto other =
      sftpBatch(client, target, key, "pwd\n", std::chrono::seconds(20), {"-o", "Ciphers=aes256-gcm@openssh.com"});
  EXPECT_FALSE(other.ok());
  EXPECT_NE(other.output.find("no matching cipher"), std::string::npos) << other.output;
  EXPECT_TRUE(sftpBatch(client, target, key, "pwd\n", std::chrono::seconds(20), {"-o", "Ciphers=aes128-ctr"}).ok());

  sshd.loginGraceTime(std::chrono::seconds(1));
  // A client that never signs in is let go after the grace time.
  const auto silent = runProgram({.argv = {"/usr/bin/curl", "-s", "--max-time", "15", "-o", "/dev/null",
                                           "telnet://127.0.0.1:" + std::to_string(sshd.port())},
                                  .limit = std::chrono::seconds(20)});
  EXPECT_TRUE(silent.exited) << silent.output;
  EXPECT_NE(silent.exitCode, 28) << "the server held the silent client for 15 s";

  sshd.fileSizeLimit(50000);
  client.write("big.bin", bytes(200000));
  const std::string root = (sshd.files()).string();
  const auto tooBig = sftpBatch(client, target, key, "put big.bin " + root + "/big.bin\n");
  EXPECT_FALSE(tooBig.ok()) << tooBig.output;
  EXPECT_LE(fs::file_size(sshd.files() / "big.bin"), 50000u);
  sshd.fileSizeLimit(std::nullopt);
  EXPECT_TRUE(sftpBatch(client, target, key, "put big.bin " + root + "/big.bin\n").ok());
  EXPECT_EQ(fs::file_size(sshd.files() / "big.bin"), 200000u);
}

class AsyncSshCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = makeClientKey(client_.path(), "id", ClientKeyFormat::openSshEd25519, "");
    peer_.authorizedKeys({key_.publicKey});
    client_.write("up.bin", bytes(100000));
  }
  ProgramResult batch(const std::string& commands, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return sftpBatch(client_, {peer_.port(), peer_.user(), peer_.knownHosts()}, key_, commands, limit);
  }
  std::string serverLog() const { return readFile(peer_.folder().path() / "server.log"); }

  AsyncSshPeer peer_;
  ClientFolder client_;
  ClientKey key_;
};

// OpenSSH's sftp prints its own text for a status code, not the server's
// message; the message is in the server's log.
TEST_F(AsyncSshCommands, FailNextFailsOneRequestWithItsStatus) {
  peer_.failNext("mkdir", 3, "Refused by the test");
  const auto failed = batch("mkdir a\n");
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.output.find("Permission denied"), std::string::npos) << failed.output;
  EXPECT_NE(serverLog().find("failing mkdir with 3 Refused by the test"), std::string::npos);
  EXPECT_TRUE(batch("mkdir a\n").ok()) << "only the next one fails";
}

TEST_F(AsyncSshCommands, ShortWriteKeepsTheFirstBytesAndSaysDone) {
  peer_.shortWrite(1000);
  const auto put = batch("put up.bin short.bin\n");
  EXPECT_TRUE(put.ok()) << put.output;
  EXPECT_EQ(fs::file_size(peer_.loginFolder() / "short.bin"), 1000u);
}

TEST_F(AsyncSshCommands, EnospcAfterFailsTheWritePastIt) {
  peer_.enospcAfter(40000);
  const auto put = batch("put up.bin full.bin\n");
  EXPECT_FALSE(put.ok());
  EXPECT_NE(put.output.find("Failure"), std::string::npos) << put.output;  // status 4
  EXPECT_NE(serverLog().find("No space left on device"), std::string::npos);
  EXPECT_LE(fs::file_size(peer_.loginFolder() / "full.bin"), 40000u);
}

TEST_F(AsyncSshCommands, StallAfterHoldsTheTransferUntilDropped) {
  peer_.stallAfter(20000);
  auto running =
      std::async(std::launch::async, [&] { return batch("put up.bin stalled.bin\n", std::chrono::seconds(60)); });
  ASSERT_TRUE(waitFor([&] { return serverLog().find("stalling") != std::string::npos; })) << peer_.describe();
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  peer_.drop();
  const auto ended = running.get();
  EXPECT_FALSE(ended.ok());
  EXPECT_TRUE(ended.exited) << "the drop ended the client, not its time limit";
}

TEST_F(AsyncSshCommands, RevokeEndsTheSessionAndRefusesSignIn) {
  peer_.stallAfter(0);
  auto running =
      std::async(std::launch::async, [&] { return batch("put up.bin held.bin\n", std::chrono::seconds(60)); });
  ASSERT_TRUE(waitFor([&] { return serverLog().find("stalling") != std::string::npos; })) << peer_.describe();
  peer_.revoke();
  const auto ended = running.get();
  EXPECT_FALSE(ended.ok());
  EXPECT_TRUE(ended.exited);
  const auto again = batch("pwd\n");
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.output.find("Permission denied"), std::string::npos) << again.output;
}

TEST_F(AsyncSshCommands, SignsInByPasswordToo) {
  // curl's SFTP signs in with the password from a netrc file and pins the
  // host key by its SHA-256.
  const std::string fingerprint = peer_.hostKey().fingerprint.substr(std::string("SHA256:").size());
  const auto netrc =
      client_.write("netrc", "machine 127.0.0.1 login " + peer_.user() + " password " + peer_.password() + "\n");
  client_.write("note.txt", "by password");
  const auto put = runProgram({.argv = {"/usr/bin/curl", "-q", "-s", "-S", "--netrc-file", netrc.string(),
                                        "--hostpubsha256", fingerprint, "-T", (client_.path() / "note.txt").string(),
                                        "sftp://127.0.0.1:" + std::to_string(peer_.port()) + "/~/note.txt"}});
  EXPECT_TRUE(put.ok()) << put.output;
  EXPECT_EQ(readFile(peer_.loginFolder() / "note.txt"), "by password");
  const auto wrong = client_.write("wrong", "machine 127.0.0.1 login " + peer_.user() + " password not-it\n");
  const auto refused =
      runProgram({.argv = {"/usr/bin/curl", "-q", "-s", "-S", "--netrc-file", wrong.string(), "--hostpubsha256",
                           fingerprint, "sftp://127.0.0.1:" + std::to_string(peer_.port()) + "/~/note.txt"}});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.exitCode, 67) << refused.output;  // login denied
}

TEST_F(AsyncSshCommands, FileSizeLimitFailsAWritePastIt) {
  peer_.fileSizeLimit(30000);
  const auto put = batch("put up.bin limited.bin\n");
  EXPECT_FALSE(put.ok()) << put.output;
  EXPECT_LE(fs::file_size(peer_.loginFolder() / "limited.bin"), 30000u);
  peer_.fileSizeLimit(std::nullopt);
  EXPECT_TRUE(batch("put up.bin limited.bin\n").ok());
}

}  // namespace
}  // namespace lumarex::testing
