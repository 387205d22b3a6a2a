// The SFTP transport against real servers on 127.0.0.1: OpenSSH's sshd
// (absolute roots, host keys, sign-in attempts, session kills), the
// fault-injecting SFTP server (password, "~" and empty roots, status
// replies, short writes) and the stall relay in front of either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/main_context.hpp"
#include "core/timers.hpp"
#include "servers/storage/async_ssh_peer.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/device_storage/sftp/sftp_storage_exception.hpp"
#include "services/device_storage/sftp/sftp_storage_transport.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "support/secret_scan.hpp"
#include "support/stall_relay.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::AsyncSshPeer;
using testing::ClientKeyFormat;
using testing::SshdPeer;
using testing::StallRelay;
using testing::waitFor;

// Limits short enough for a test to see them pass.
SftpTimings testTimings() {
  SftpTimings timings;
  timings.handshake = std::chrono::seconds(10);
  timings.signIn = std::chrono::seconds(10);
  timings.subsystem = std::chrono::seconds(10);
  timings.request = std::chrono::seconds(10);
  timings.readGap = std::chrono::seconds(5);
  timings.stallCheckEvery = std::chrono::milliseconds(200);
  return timings;
}

SyncTransferLimits stallIn2s() {
  return SyncTransferLimits{std::nullopt, std::chrono::seconds(2)};
}

// A folder for this test's local files, removed with it.
class LocalFolder {
 public:
  LocalFolder() {
    std::string pattern = (fs::temp_directory_path() / "lumarex-sftp-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~LocalFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string bytes(std::size_t size, char seed = 'a') {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
  return text;
}

DeviceStorageCredentials sftpCredentials(int port, const std::string& user, const std::string& root,
                                         const std::string& password, std::optional<std::string> key,
                                         std::optional<std::string> pin) {
  return DeviceStorageCredentials(StorageKind::sftp, "sftp://127.0.0.1:" + std::to_string(port) + root, user, password,
                                  std::move(key), std::move(pin));
}

// The printed failure of a task, or "" when it succeeded.
template <typename T>
std::string failureOf(Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

template <typename T>
std::optional<DeviceStorageUnavailableReason> unavailableReason(Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const DeviceStorageUnavailableException& error) {
    return error.reason();
  } catch (...) {
  }
  return std::nullopt;
}

// A confirmation that records its questions and answers `yes`.
struct Asked {
  std::vector<std::pair<std::string, std::string>> questions;
  ConfirmHostKey answer(bool yes) {
    return [this, yes](std::string type, std::string fingerprint) -> Task<bool> {
      questions.emplace_back(std::move(type), std::move(fingerprint));
      co_return yes;
    };
  }
};

// Whether a task ended, and how.
struct Outcome {
  bool done = false;
  std::exception_ptr error;
};

template <typename T>
std::shared_ptr<Outcome> start(Task<T> task) {
  auto outcome = std::make_shared<Outcome>();
  spawn([](Task<T> work, std::shared_ptr<Outcome> into) -> Task<void> {
    try {
      co_await std::move(work);
    } catch (...) {
      into->error = std::current_exception();
    }
    into->done = true;
  }(std::move(task), outcome));
  return outcome;
}

// --- Host keys (sshd) ---

class SshdTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = testing::makeClientKey(local_.path(), "id", ClientKeyFormat::openSshEd25519, "");
    sshd_.authorizedKeys({key_.publicKey});
    root_ = (sshd_.files() / "media").string();
  }

  std::shared_ptr<SftpStorageTransport> transport(std::optional<std::string> pin, ConfirmHostKey confirm,
                                                  int port = 0) {
    return std::make_shared<SftpStorageTransport>(
        sftpCredentials(port ? port : sshd_.port(), sshd_.user(), root_, "", key_.privateText, std::move(pin)),
        std::move(confirm), testTimings());
  }

  LocalFolder local_;
  SshdPeer sshd_;
  testing::ClientKey key_;
  std::string root_;
};

TEST_F(SshdTransport, FirstUseAsksOnceAndThePinAsksNothing) {
  Asked asked;
  auto first = transport(std::nullopt, asked.answer(true));
  EXPECT_FALSE(runUntilComplete(first->exists("a.jpg")));
  ASSERT_EQ(asked.questions.size(), 1u);
  EXPECT_EQ(asked.questions[0].first, "ssh-ed25519");
  // The very line `ssh-keygen -lf` prints for the server's key.
  EXPECT_EQ(asked.questions[0].second, sshd_.hostKeys().ed25519.fingerprint);
  EXPECT_EQ(first->hostKeyFingerprint(), sshd_.hostKeys().ed25519.fingerprint);
  runUntilComplete(first->writeLocationId("loc-1"));
  EXPECT_EQ(asked.questions.size(), 1u);
  first->close();

  Asked never;
  auto pinned = transport(sshd_.hostKeys().ed25519.fingerprint, never.answer(false));
  EXPECT_EQ(runUntilComplete(pinned->readLocationId()), "loc-1");
  EXPECT_TRUE(never.questions.empty());
  EXPECT_EQ(readFile(fs::path(root_) / ".lumarex-location"), "loc-1\n");
}

TEST_F(SshdTransport, AChangedHostKeyIsRefusedBeforeAnySignIn) {
  const std::string pin = sshd_.hostKeys().ed25519.fingerprint;
  auto before = transport(pin, {});
  runUntilComplete(before->writeLocationId("loc-1"));
  before->close();
  const int attempts = sshd_.authAttempts();
  sshd_.restartWithHostKey(sshd_.newHostKeys());
  auto pinned = transport(pin, {});
  const fs::path source = local_.write("up.bin", bytes(1000));
  EXPECT_EQ(unavailableReason(pinned->exists("a.jpg")), DeviceStorageUnavailableReason::hostKeyChanged);
  EXPECT_EQ(unavailableReason(pinned->upload(1000, "image/jpeg", "a.jpg", source, std::chrono::seconds(10))),
            DeviceStorageUnavailableReason::hostKeyChanged);
  EXPECT_EQ(unavailableReason(pinned->readLocationId()), DeviceStorageUnavailableReason::hostKeyChanged);
  EXPECT_EQ(unavailableReason(pinned->deleteObject("a.jpg")), DeviceStorageUnavailableReason::hostKeyChanged);
  const auto checks = runUntilComplete(pinned->probe());
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].detail, "The server identified itself with a different key than before.");
  EXPECT_EQ(sshd_.authAttempts(), attempts) << sshd_.log();
  EXPECT_FALSE(fs::exists(fs::path(root_) / "a.jpg"));
}

TEST_F(SshdTransport, NoPinAndNobodyToAskNeverConnects) {
  auto unpinned = transport(std::nullopt, {});
  EXPECT_EQ(unavailableReason(unpinned->readLocationId()), DeviceStorageUnavailableReason::hostKeyChanged);
  auto empty = transport(std::string(), {});
  EXPECT_EQ(unavailableReason(empty->readLocationId()), DeviceStorageUnavailableReason::hostKeyChanged);
  EXPECT_EQ(sshd_.authAttempts(), 0) << sshd_.log();
  EXPECT_FALSE(unpinned->hostKeyFingerprint());
}

TEST_F(SshdTransport, ANoIsNotTrustedAndSendsNothing) {
  Asked asked;
  auto declined = transport(std::nullopt, asked.answer(false));
  EXPECT_EQ(failureOf(declined->readLocationId()),
            "SftpStorageException(null): The server was not trusted, so nothing was sent to it.");
  EXPECT_EQ(asked.questions.size(), 1u);
  EXPECT_EQ(sshd_.authAttempts(), 0) << sshd_.log();
}

TEST_F(SshdTransport, AYesAfterTheLoginGraceReconnectsOnceAndAsksOnce) {
  sshd_.loginGraceTime(std::chrono::seconds(2));
  StallRelay relay(sshd_.port());
  int questions = 0;
  bool graceOver = false;
  // The person answers only after the server has given up on the sign-in.
  ConfirmHostKey slow = [this, &questions, &graceOver](std::string, std::string) -> Task<bool> {
    ++questions;
    GLibTimers timers;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The server ends the connection process when the grace time is over.
    while (sshd_.sessions() > 0 && std::chrono::steady_clock::now() < giveUp) {
      co_await delay(timers, std::chrono::milliseconds(100));
    }
    graceOver = sshd_.sessions() == 0;
    co_return true;
  };
  auto late = transport(std::nullopt, slow, relay.port());
  EXPECT_FALSE(runUntilComplete(late->exists("a.jpg")));
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(graceOver);
  EXPECT_EQ(relay.accepted(), 2) << sshd_.log();
  EXPECT_EQ(late->hostKeyFingerprint(), sshd_.hostKeys().ed25519.fingerprint);
}

TEST_F(SshdTransport, AKilledSessionFailsTheDownloadCleanlyAndTheNextOperationReconnects) {
  fs::create_directories(root_);
  const std::string content = bytes(8 * 1024 * 1024);
  std::ofstream(fs::path(root_) / "big.bin", std::ios::binary) << content;
  auto pinned = transport(sshd_.hostKeys().ed25519.fingerprint, {});
  const fs::path target = local_.path() / "down" / "big.bin";
  // Paced so that the kill comes in the middle.
  auto download = start(pinned->downloadToFile(SyncTransferLimits{1024 * 1024, std::chrono::seconds(30)}, "big.bin",
                                               target, std::chrono::seconds(60)));
  ASSERT_TRUE(waitFor([&] { return fs::exists(target) && fs::file_size(target) > 0; }));
  sshd_.killSessions();
  ASSERT_TRUE(waitFor([&] { return download->done; }));
  ASSERT_TRUE(download->error);
  EXPECT_FALSE(fs::exists(target));
  // The accepted key outlives the dropped connection.
  EXPECT_EQ(pinned->hostKeyFingerprint(), sshd_.hostKeys().ed25519.fingerprint);
  EXPECT_TRUE(runUntilComplete(pinned->exists("big.bin")));
  runUntilComplete(pinned->downloadToFile({}, "big.bin", target, std::chrono::seconds(60)));
  EXPECT_EQ(readFile(target), content);
}

TEST_F(SshdTransport, CloseWhileTheHandshakeIsHeldReturnsAtOnce) {
  StallRelay relay(sshd_.port());
  relay.freeze(StallRelay::Direction::toClient);
  auto held = transport(sshd_.hostKeys().ed25519.fingerprint, {}, relay.port());
  auto operation = start(held->exists("a.jpg"));
  ASSERT_TRUE(waitFor([&] { return relay.accepted() == 1; }));
  held->close();
  // The loop goes on at once: close left the worker's end to another thread.
  bool stepped = false;
  postTo(nullptr, [&stepped] { stepped = true; });
  EXPECT_TRUE(waitFor([&] { return stepped; }, std::chrono::milliseconds(500)));
  EXPECT_TRUE(waitFor([&] { return operation->done; }));
  held.reset();
  relay.thaw(StallRelay::Direction::toClient);
}

TEST_F(SshdTransport, ManyOperationsFromTwoCallersWithACloseInTheMiddleAllEnd) {
  auto shared = transport(sshd_.hostKeys().ed25519.fingerprint, {});
  runUntilComplete(shared->writeLocationId("loc-1"));
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 25; ++i) {
    outcomes.push_back(start(shared->exists("a" + std::to_string(i) + ".jpg")));
    outcomes.push_back(start(shared->readLocationId()));
    if (i == 12) shared->close();
  }
  EXPECT_TRUE(waitFor(
      [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& one) { return one->done; }); }));
}

// --- Sign-in, operations and faults (the fault server) ---

class FaultTransport : public ::testing::Test {
 protected:
  std::shared_ptr<SftpStorageTransport> transport(const std::string& root = "/~/media",
                                                  std::optional<std::string> key = std::nullopt,
                                                  std::optional<std::string> password = std::nullopt, int port = 0) {
    return std::make_shared<SftpStorageTransport>(
        sftpCredentials(port ? port : fault_.port(), fault_.user(), root, password.value_or(fault_.password()),
                        std::move(key), fault_.hostKey().fingerprint),
        ConfirmHostKey{}, testTimings());
  }
  fs::path media() const { return fault_.loginFolder() / "media"; }
  // The server takes passwords only once it has a list of keys.
  void SetUp() override {
    fault_.authorizedKeys(
        {testing::makeClientKey(local_.path(), "listed", ClientKeyFormat::openSshEd25519, "").publicKey});
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << fault_.describe().substr(0, 4000) << "\n";
  }

  LocalFolder local_;
  AsyncSshPeer fault_;
};

const char* const kRefused = "SftpStorageException(401): The server refused the username, password or key.";
const char* const kUnreadable =
    "SftpStorageException(null): The private key could not be read. Check the key and its passphrase.";

TEST_F(SshdTransport, SignInWithEachFormOfKey) {
  testing::SecretScan scan;
  const auto ed25519 = testing::makeClientKey(local_.path(), "ed", ClientKeyFormat::openSshEd25519, "ed pass 1");
  const auto pem = testing::makeClientKey(local_.path(), "pem", ClientKeyFormat::pemRsa, "");
  const auto pkcs8 = testing::makeClientKey(local_.path(), "p8", ClientKeyFormat::pkcs8Rsa, "p8 pass 1");
  const auto stranger = testing::makeClientKey(local_.path(), "other", ClientKeyFormat::openSshEd25519, "");
  sshd_.authorizedKeys({ed25519.publicKey, pem.publicKey, pkcs8.publicKey});
  for (const auto* key : {&ed25519, &pem, &pkcs8, &stranger}) scan.add(key->privateText);
  scan.add("ed pass 1");
  scan.add("p8 pass 1");
  struct Case {
    const char* name;
    std::string key;
    std::string passphrase;
    std::string failure;
  };
  const std::vector<Case> cases = {
      // The failures first: none of them may leave anything on the server.
      {"a key the server does not know", stranger.privateText, "", kRefused},
      {"wrong passphrase", ed25519.privateText, "wrong pass", kUnreadable},
      {"not a key", "-----BEGIN OPENSSH PRIVATE KEY-----\nnonsense\n", "", kUnreadable},
      {"ed25519 with its passphrase", ed25519.privateText, "ed pass 1", ""},
      {"PEM RSA", pem.privateText, "", ""},
      {"PKCS#8 with its passphrase", pkcs8.privateText, "p8 pass 1", ""},
  };
  for (const Case& one : cases) {
    StallRelay relay(sshd_.port());
    auto signedIn =
        std::make_shared<SftpStorageTransport>(sftpCredentials(relay.port(), sshd_.user(), root_, one.passphrase,
                                                               one.key, sshd_.hostKeys().ed25519.fingerprint),
                                               ConfirmHostKey{}, testTimings());
    EXPECT_EQ(failureOf(signedIn->writeLocationId("loc")), one.failure) << one.name;
    // A key that cannot be read fails before any connection.
    if (one.failure == kUnreadable) EXPECT_EQ(relay.accepted(), 0) << one.name;
    EXPECT_EQ(fs::exists(fs::path(root_) / ".lumarex-location"), one.failure.empty()) << one.name;
    fs::remove(fs::path(root_) / ".lumarex-location");
  }
  scan.expectClean();
}

TEST_F(FaultTransport, SignInWithPasswordsAndNoFallBackFromAKey) {
  testing::SecretScan scan;
  scan.add(fault_.password());
  const auto stranger = testing::makeClientKey(local_.path(), "other", ClientKeyFormat::openSshEd25519, "");
  scan.add(stranger.privateText);
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::string password;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"password", std::nullopt, fault_.password(), ""},
      {"wrong password", std::nullopt, "not the password", kRefused},
      // The password is right, but a key never falls back to it.
      {"a key the server does not know", stranger.privateText, fault_.password(), kRefused},
  };
  for (const Case& one : cases) {
    auto signedIn = transport("/~/media", one.key, one.password);
    EXPECT_EQ(failureOf(signedIn->writeLocationId("loc")), one.failure) << one.name;
  }
  EXPECT_EQ(readFile(media() / ".lumarex-location"), "loc\n");
  scan.expectClean();
}

TEST_F(FaultTransport, AClosedPortCannotBeReached) {
  int port = 0;
  {
    StallRelay unused(fault_.port());
    port = unused.port();
  }
  const std::string failure = failureOf(transport("/~/media", std::nullopt, std::nullopt, port)->exists("a"));
  EXPECT_TRUE(failure.starts_with("SftpStorageException(null): Could not reach 127.0.0.1: ")) << failure;
}

TEST_F(FaultTransport, AnUploadReplacesTheObjectAndDeletesAreQuiet) {
  auto storage = transport();
  const fs::path first = local_.write("one.bin", bytes(300000, 'a'));
  const fs::path second = local_.write("two.bin", bytes(200000, 'k'));
  runUntilComplete(storage->upload(300000, "image/jpeg", "m/7/a.jpg", first, std::chrono::seconds(30)));
  EXPECT_EQ(readFile(media() / "m" / "7" / "a.jpg"), bytes(300000, 'a'));
  runUntilComplete(storage->upload(200000, "image/jpeg", "m/7/a.jpg", second, std::chrono::seconds(30)));
  EXPECT_EQ(readFile(media() / "m" / "7" / "a.jpg"), bytes(200000, 'k'));
  EXPECT_FALSE(fs::exists(media() / "m" / "7" / "a.jpg.part"));
  EXPECT_TRUE(runUntilComplete(storage->exists("m/7/a.jpg")));
  runUntilComplete(storage->deleteObject("m/7/a.jpg"));
  EXPECT_FALSE(fs::exists(media() / "m" / "7" / "a.jpg"));
  runUntilComplete(storage->deleteObject("m/7/never.jpg"));
  EXPECT_FALSE(runUntilComplete(storage->exists("m/7/a.jpg")));
  // An unsafe key is refused before anything is sent.
  EXPECT_EQ(failureOf(storage->exists("../a.jpg")),
            "SyncMediaTransferException: Refusing to touch an unsafe object key.");
}

TEST_F(FaultTransport, AShortWriteLeavesThePartAndTheObjectUntouched) {
  auto storage = transport();
  const fs::path old = local_.write("old.bin", bytes(500, 'q'));
  runUntilComplete(storage->upload(500, "image/jpeg", "a.jpg", old, std::chrono::seconds(30)));
  fault_.shortWrite(100);
  const fs::path source = local_.write("up.bin", bytes(1000));
  EXPECT_EQ(failureOf(storage->upload(1000, "image/jpeg", "a.jpg", source, std::chrono::seconds(30))),
            "SftpStorageException(null): The server stored 100 bytes of 1000.");
  EXPECT_EQ(fs::file_size(media() / "a.jpg.part"), 100u);
  EXPECT_EQ(readFile(media() / "a.jpg"), bytes(500, 'q'));
  // A source shorter than the size it was announced with is caught the same way.
  fault_.shortWrite(1u << 30);
  const fs::path shorter = local_.write("short.bin", bytes(700));
  EXPECT_EQ(failureOf(storage->upload(1000, "image/jpeg", "b.jpg", shorter, std::chrono::seconds(30))),
            "SftpStorageException(null): The server stored 700 bytes of 1000.");
  EXPECT_FALSE(fs::exists(media() / "b.jpg"));
}

TEST_F(FaultTransport, StatusRepliesCarryTheServersText) {
  auto storage = transport();
  const fs::path source = local_.write("up.bin", bytes(1000));
  runUntilComplete(storage->writeLocationId("loc"));
  fault_.failNext("open", 4, "disk quota exceeded");
  EXPECT_EQ(failureOf(storage->upload(1000, "image/jpeg", "a.jpg", source, std::chrono::seconds(30))),
            "SftpStorageException(null): disk quota exceeded");
  fault_.failNext("stat", 4, "");
  EXPECT_EQ(failureOf(storage->exists("a.jpg")), "SftpStorageException(null): The SFTP server refused.");
  fault_.failNext("open", 2, "gone");
  EXPECT_EQ(failureOf(storage->downloadToFile({}, "a.jpg", local_.path() / "a.jpg", std::chrono::seconds(30))),
            "SftpStorageException(404): gone");
  EXPECT_FALSE(fs::exists(local_.path() / "a.jpg"));
}

TEST_F(FaultTransport, AFailedRenameLeavesTheWholePartAndTheNextUploadFinishes) {
  auto storage = transport();
  const std::string content = bytes(300000);
  const fs::path source = local_.write("up.bin", content);
  fault_.failNext("rename", 4, "rename refused");
  EXPECT_EQ(failureOf(storage->upload(content.size(), "image/jpeg", "a.jpg", source, std::chrono::seconds(30))),
            "SftpStorageException(null): rename refused");
  EXPECT_EQ(readFile(media() / "a.jpg.part"), content);
  EXPECT_FALSE(fs::exists(media() / "a.jpg"));
  runUntilComplete(storage->upload(content.size(), "image/jpeg", "a.jpg", source, std::chrono::seconds(30)));
  EXPECT_EQ(readFile(media() / "a.jpg"), content);
  EXPECT_FALSE(fs::exists(media() / "a.jpg.part"));
}

TEST_F(FaultTransport, TheMarkerIsReadOnlyAsFarAsItsHead) {
  auto storage = transport("");
  EXPECT_EQ(runUntilComplete(storage->readLocationId()), std::nullopt);
  std::ofstream(fault_.loginFolder() / ".lumarex-location", std::ios::binary) << "  \n" + std::string(998, 'x');
  EXPECT_EQ(runUntilComplete(storage->readLocationId()), std::string(253, 'x'));
  std::ofstream(fault_.loginFolder() / ".lumarex-location", std::ios::binary) << " \n\t ";
  EXPECT_EQ(runUntilComplete(storage->readLocationId()), std::nullopt);
}

TEST_F(FaultTransport, TheProbePassesAndARootThatIsAFileFailsAtConnect) {
  const auto passed = runUntilComplete(transport("/~/probe/here")->probe());
  EXPECT_TRUE(DeviceStorageCheck::allPassed(passed)) << passed.size();
  EXPECT_EQ(passed.size(), 4u);
  EXPECT_TRUE(fs::is_directory(fault_.loginFolder() / "probe" / "here"));
  EXPECT_TRUE(fs::is_empty(fault_.loginFolder() / "probe" / "here"));

  std::ofstream(fault_.loginFolder() / "plain", std::ios::binary) << "x";
  const auto checks = runUntilComplete(transport("/~/plain")->probe());
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].name, "connect");
  EXPECT_FALSE(checks[0].passed);
  EXPECT_TRUE(checks[0].detail);
}

TEST_F(FaultTransport, AFrozenRelayStallsBothWaysAndLeavesNoLocalFile) {
  StallRelay relay(fault_.port());
  auto storage = transport("/~/media", std::nullopt, std::nullopt, relay.port());
  const std::string content = bytes(4 * 1024 * 1024);
  const fs::path source = local_.write("up.bin", content);
  runUntilComplete(storage->upload(content.size(), "image/jpeg", "a.jpg", source, std::chrono::seconds(60)));

  relay.freeze(StallRelay::Direction::toServer);
  EXPECT_EQ(
      failureOf(storage->upload(content.size(), "image/jpeg", "b.jpg", source, std::chrono::seconds(60), stallIn2s())),
      "The transfer stalled.");
  relay.thaw(StallRelay::Direction::toServer);

  const fs::path target = local_.path() / "down" / "a.jpg";
  EXPECT_TRUE(runUntilComplete(storage->exists("a.jpg")));
  relay.freeze(StallRelay::Direction::toClient);
  EXPECT_EQ(failureOf(storage->downloadToFile(stallIn2s(), "a.jpg", target, std::chrono::seconds(60))),
            "The transfer stalled.");
  EXPECT_FALSE(fs::exists(target));
  relay.thaw(StallRelay::Direction::toClient);
  runUntilComplete(storage->downloadToFile({}, "a.jpg", target, std::chrono::seconds(60)));
  EXPECT_EQ(readFile(target), content);
}

TEST_F(FaultTransport, AnAddressThatDoesNotParseFailsEveryOperation) {
  auto storage = std::make_shared<SftpStorageTransport>(
      DeviceStorageCredentials(StorageKind::sftp, "sftp://127.0.0.1/photos%00x", "u", "p", std::nullopt, "SHA256:x"),
      ConfirmHostKey{}, testTimings());
  EXPECT_EQ(failureOf(storage->readLocationId()), "SftpStorageException(null): The SFTP address is not valid.");
  EXPECT_EQ(failureOf(storage->exists("a")), "SftpStorageException(null): The SFTP address is not valid.");
}

}  // namespace
}  // namespace lumarex
