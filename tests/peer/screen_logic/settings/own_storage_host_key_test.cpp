// Saving SFTP storage from this device against OpenSSH's sshd: the first
// save asks about the server's key and keeps the one trusted, a later save
// asks nothing, and after the server's key changed the question names the
// known key, while a declined key fails "connect" and keeps everything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/scripted_keyring_access.hpp"
#include "screen_logic/settings/own_storage_section_state.hpp"
#include "servers/storage/ssh_keys.hpp"
#include "servers/storage/sshd_peer.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Kind = OwnStorageMessage::Kind;

struct Question {
  std::string fingerprint;
  std::string host;
  std::optional<std::string> known;
  bool operator==(const Question&) const = default;
};

class OwnStorageHostKey : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = fs::temp_directory_path() / ("own-storage-host-key-" + std::to_string(::getpid()));
    fs::create_directories(local_);
    key_ = testing::makeClientKey(local_, "id", testing::ClientKeyFormat::openSshEd25519, "");
    sshd_.authorizedKeys({key_.publicKey});
    root_ = (sshd_.files() / "media").string();
    access_.opens = [](const DeviceStorageCredentials& credentials, ConfirmHostKey confirm) {
      return createSftpStorageTransport(credentials, std::move(confirm));
    };
    section_ = std::make_unique<OwnStorageSectionState>(OwnStorageSectionPorts{
        .sessionToken = [] { return std::optional<std::string>("token"); },
        .fetch = [](std::string) -> Task<OwnStorageState> { co_return OwnStorageState{}; },
        .saveS3 = [](OwnStorageS3Settings, std::string) -> Task<OwnStorageSaveResult> {
          co_return OwnStorageSaveResult{};
        },
        .saveDeviceHeld = [](OwnStorageDeviceHeld storage, std::string) -> Task<OwnStorageSaveResult> {
          OwnStorageSaveResult result;
          result.configuration = OwnStorageConfiguration{};
          result.configuration->storageKind = StorageKind::sftp;
          result.configuration->verified = true;
          result.configuration->locationId = storage.locationId;
          co_return result;
        },
        .verify = [](std::string) -> Task<OwnStorageSaveResult> { co_return OwnStorageSaveResult{}; },
        .access = &access_,
        .confirmKind = [](StorageKind) -> Task<bool> { co_return true; },
        .confirmHostKey = [this](std::string fingerprint, std::string host,
                                 std::optional<std::string> known) -> Task<bool> {
          questions_.push_back({std::move(fingerprint), std::move(host), std::move(known)});
          co_return trust_;
        },
        .confirmNewLocation = []() -> Task<bool> { co_return true; },
        .syncNow = [](std::string) {},
        .newLocationId = [] { return std::string("fresh-id"); },
    });
    runUntilComplete(section_->load());
    runUntilComplete(section_->chooseKind(StorageKind::sftp));
  }
  void TearDown() override {
    section_.reset();
    std::error_code ignored;
    fs::remove_all(local_, ignored);
  }

  // Saves and waits for the flow's end, the server's answers included.
  void save() {
    runUntilComplete(section_->save());
    ASSERT_TRUE(testing::waitFor([&] { return !section_->busy(); }, std::chrono::seconds(60)));
  }

  fs::path local_;
  testing::SshdPeer sshd_;
  testing::ClientKey key_;
  std::string root_;
  testing::ScriptedKeyringAccess access_{std::make_shared<testing::FolderStorageTransport>(
      fs::temp_directory_path() / ("own-storage-unused-" + std::to_string(::getpid())), StorageKind::sftp)};
  std::vector<Question> questions_;
  bool trust_ = true;
  std::unique_ptr<OwnStorageSectionState> section_;
};

TEST_F(OwnStorageHostKey, FirstUseAsksTheSameKeyLaterNotAndAChangedKeyNamesTheOldOne) {
  // Typed without a scheme, with a key and no password.
  section_->setField(OwnStorageField::address, "127.0.0.1:" + std::to_string(sshd_.port()) + root_);
  section_->setField(OwnStorageField::username, sshd_.user());
  section_->setField(OwnStorageField::privateKey, key_.privateText);
  save();
  const std::string first = sshd_.hostKeys().ed25519.fingerprint;
  ASSERT_EQ(questions_, (std::vector<Question>{{first, "127.0.0.1", std::nullopt}})) << sshd_.log();
  EXPECT_EQ(section_->note(), (OwnStorageMessage{Kind::newLocationSaved, ""}));
  ASSERT_TRUE(access_.held.has_value());
  EXPECT_EQ(access_.held->hostKeyFingerprint, first);
  EXPECT_EQ(access_.held->baseUrl, "sftp://127.0.0.1:" + std::to_string(sshd_.port()) + root_);
  EXPECT_TRUE(fs::exists(fs::path(root_) / ".lumarex-location"));
  EXPECT_EQ(section_->field(OwnStorageField::privateKey), "");

  // The stored key and fingerprint are reused: nothing is asked.
  save();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(section_->note(), (OwnStorageMessage{Kind::deviceSaved, ""}));

  // The server now offers another key: the question names the old one, and
  // a refusal fails "connect" and keeps what the keyring holds.
  sshd_.restartWithHostKey(sshd_.newHostKeys());
  trust_ = false;
  const auto held = access_.held;
  save();
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[1].known, first);
  EXPECT_NE(questions_[1].fingerprint, first);
  EXPECT_EQ(section_->error(), (OwnStorageMessage{Kind::deviceCheckFailed, ""}));
  ASSERT_FALSE(section_->checks().empty());
  EXPECT_EQ(section_->checks()[0].name, "connect");
  EXPECT_FALSE(section_->checks()[0].passed);
  EXPECT_EQ(access_.held, held);
}

}  // namespace
}  // namespace lumarex
