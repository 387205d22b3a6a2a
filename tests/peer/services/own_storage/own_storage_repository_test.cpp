// The account's own-storage record: answers the service may send (scripted,
// what the real routes never send) and the real routes of the loopback
// service, with the bodies as they arrived.
#include "services/own_storage/own_storage_repository.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/record_type_error.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/own_storage_state.hpp"
#include "service/replies.hpp"

namespace lumarex::testing {
namespace {

using test_service::Reply;
using test_service::SeededAccount;
using Json = nlohmann::ordered_json;

constexpr const char* kToken = "tok-own-storage-123456";
constexpr const char* kSecret = "s3-secret-key-0xA1B2C3";

OwnStorageS3Settings s3Settings() {
  OwnStorageS3Settings settings;
  settings.accessKey = "AKIA-ACCESS";
  settings.bucket = "photos";
  settings.endpoint = "https://s3.example.org";
  settings.keyPrefix = "lumarex/";
  settings.provider = "minio";
  settings.region = "eu-1";
  settings.secretKey = kSecret;
  settings.usePathStyle = true;
  return settings;
}

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

OwnStorageConfiguration s3Defaults() {
  return OwnStorageConfiguration{};
}

OwnStorageKindOption sftpOption() {
  OwnStorageKindOption option;
  option.kind = StorageKind::sftp;
  option.label = "SFTP";
  return option;
}

struct FetchCase {
  const char* name;
  const char* body;
  // None: the answer fails the call with a type error.
  std::optional<OwnStorageState> state;
};

void PrintTo(const FetchCase& c, std::ostream* out) {
  *out << c.name;
}

OwnStorageState withConfiguration(OwnStorageConfiguration configuration, std::vector<OwnStorageKindOption> kinds = {}) {
  return OwnStorageState{std::move(configuration), std::move(kinds)};
}

OwnStorageConfiguration limited(std::vector<std::string> limitations) {
  OwnStorageConfiguration configuration;
  configuration.limitations = std::move(limitations);
  return configuration;
}

OwnStorageConfiguration webdavHeld() {
  OwnStorageConfiguration configuration;
  configuration.provider = "webdav";
  configuration.storageKind = StorageKind::webdav;
  configuration.displayHost = "dav.example.org";
  configuration.verified = true;
  configuration.sharing = false;
  configuration.credentialsOnDevice = true;
  configuration.locationId = "loc-1";
  return configuration;
}

const FetchCase kFetchCases[] = {
    {"NoData", R"({"message":"ok"})", OwnStorageState{}},
    {"NullData", R"({"data":null})", OwnStorageState{}},
    {"EmptyData", R"({"data":{}})", OwnStorageState{}},
    {"NullConfiguration", R"({"data":{"configuration":null,"kinds":[]}})", OwnStorageState{}},
    {"ConfigurationWithoutKindTakesTheDefaults", R"({"data":{"configuration":{}}})", withConfiguration(s3Defaults())},
    {"UnknownKindReadsAsS3AndIsDroppedFromKinds",
     R"({"data":{"configuration":{"storageKind":"ftp"},)"
     R"("kinds":[{"kind":"ftp","label":"FTP"},7,{"label":"no kind"},{"kind":"sftp","label":"SFTP"}]}})",
     withConfiguration(s3Defaults(), {sftpOption()})},
    {"LimitationsSkipNonTexts", R"({"data":{"configuration":{"limitations":["a",3,"b",null]}}})",
     withConfiguration(limited({"a", "b"}))},
    {"DeviceHeld",
     R"({"data":{"configuration":{"provider":"webdav","storageKind":"webdav","displayHost":"dav.example.org",)"
     R"("verified":true,"sharing":false,"credentialsOnDevice":true,"locationId":"loc-1"}}})",
     withConfiguration(webdavHeld())},
    {"DataNotObject", R"({"data":[]})", std::nullopt},
    {"ConfigurationNotObject", R"({"data":{"configuration":"s3"}})", std::nullopt},
    {"KindsNotList", R"({"data":{"kinds":{}}})", std::nullopt},
    {"VerifiedNotFlag", R"({"data":{"configuration":{"verified":"yes"}}})", std::nullopt},
    {"ProviderNotText", R"({"data":{"configuration":{"provider":5}}})", std::nullopt},
    {"KindNotText", R"({"data":{"configuration":{"storageKind":1}}})", std::nullopt},
    {"LimitationsNotList", R"({"data":{"configuration":{"limitations":"none"}}})", std::nullopt},
    {"OptionFlagNotFlag", R"({"data":{"kinds":[{"kind":"s3","sharing":"yes"}]}})", std::nullopt},
};

class OwnStorageFetchTest : public ServiceClientTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(OwnStorageFetchTest, ReadsTheAnswer) {
  OwnStorageRepository repository(scriptedApi());
  script(Reply{.body = GetParam().body});
  if (!GetParam().state) {
    EXPECT_THROW(runUntilComplete(repository.fetch(kToken)), RecordTypeError);
    return;
  }
  EXPECT_EQ(runUntilComplete(repository.fetch(kToken)), *GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Answers, OwnStorageFetchTest, ::testing::ValuesIn(kFetchCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResultCase {
  const char* name;
  int status;
  const char* body;
  // None: the call fails (with `typeError`, else with the ApiException).
  std::optional<OwnStorageSaveResult> result;
  bool typeError = false;
};

void PrintTo(const ResultCase& c, std::ostream* out) {
  *out << c.name;
}

OwnStorageSaveResult resultOf(std::vector<OwnStorageCheck> checks, std::string message,
                              std::optional<OwnStorageConfiguration> configuration = std::nullopt) {
  return OwnStorageSaveResult{std::move(configuration), std::move(checks), std::move(message)};
}

const ResultCase kResultCases[] = {
    {"ChecksKeepOnlyObjects", 200, R"({"message":"m","data":{"checks":[{"name":"connect"},"write"]}})",
     resultOf({OwnStorageCheck{"connect", false, std::nullopt}}, "m")},
    {"FullCheck", 200, R"({"data":{"checks":[{"name":"sign","passed":false,"detail":"refused"}]}})",
     resultOf({OwnStorageCheck{"sign", false, "refused"}}, "")},
    {"MessageUnderDataIsNotRead", 200, R"({"data":{"message":"inner"}})", resultOf({}, "")},
    {"DataNotObjectIsEmpty", 200, R"({"data":"ok","message":"Saved."})", resultOf({}, "Saved.")},
    {"ConfigurationNotObjectIsNone", 200, R"({"data":{"configuration":[]}})", resultOf({}, "")},
    {"ChecksNotList", 200, R"({"data":{"checks":{"name":"connect"}}})", std::nullopt, true},
    {"CheckNameNotText", 200, R"({"data":{"checks":[{"name":3}]}})", std::nullopt, true},
    {"MessageNotText", 200, R"({"message":1,"data":{}})", std::nullopt, true},
    {"UnprocessableWithOnlyChecksIsAResult", 422,
     R"({"message":"The storage check failed.","errors":{},"data":{"checks":[{"name":"connect","passed":false}]}})",
     resultOf({OwnStorageCheck{"connect", false, std::nullopt}}, "The storage check failed.")},
    {"UnprocessableWithConfigurationIsAResult", 422, R"({"message":"No.","data":{"configuration":{"verified":false}}})",
     resultOf({}, "No.", s3Defaults())},
    {"UnprocessableWithNeitherThrows", 422, R"({"message":"The given data was invalid.","data":{"other":1}})",
     std::nullopt},
    {"UnprocessableWithoutDataThrows", 422, R"({"message":"The given data was invalid.","errors":{"bucket":["x"]}})",
     std::nullopt},
    {"OtherStatusWithChecksThrows", 500, R"({"message":"Oops.","data":{"checks":[]}})", std::nullopt},
};

class OwnStorageResultTest : public ServiceClientTest, public ::testing::WithParamInterface<ResultCase> {
 protected:
  void expectAnswer(const std::function<Task<OwnStorageSaveResult>()>& call) {
    const ResultCase& c = GetParam();
    script(Reply{.status = c.status, .body = c.body});
    if (c.result) {
      EXPECT_EQ(runUntilComplete(call()), *c.result);
    } else if (c.typeError) {
      EXPECT_THROW(runUntilComplete(call()), RecordTypeError);
    } else {
      try {
        runUntilComplete(call());
        ADD_FAILURE() << "the failure became a result";
      } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), c.status);
      }
    }
  }
};

TEST_P(OwnStorageResultTest, SaveS3ReadsTheAnswer) {
  OwnStorageRepository repository(scriptedApi());
  scan().add(kSecret);
  expectAnswer([&] { return repository.saveS3(s3Settings(), kToken); });
}

TEST_P(OwnStorageResultTest, VerifyReadsTheAnswer) {
  OwnStorageRepository repository(scriptedApi());
  expectAnswer([&] { return repository.verify(kToken); });
}

INSTANTIATE_TEST_SUITE_P(Answers, OwnStorageResultTest, ::testing::ValuesIn(kResultCases),
                         [](const auto& info) { return std::string(info.param.name); });

using OwnStorageRepositoryTest = ServiceClientTest;

TEST_F(OwnStorageRepositoryTest, ADeviceHeldSaveIsNeverTurnedIntoAResult) {
  OwnStorageRepository repository(scriptedApi());
  script(Reply{.status = 422, .body = R"({"message":"No.","data":{"checks":[{"name":"connect"}]}})"});
  try {
    runUntilComplete(repository.saveDeviceHeld(OwnStorageDeviceHeld{.kind = StorageKind::sftp}, kToken));
    ADD_FAILURE() << "a device-held 422 became a result";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 422);
    EXPECT_EQ(error.message(), "No.");
  }
  script(Reply{.status = 422, .body = R"({"message":"No.","data":{"checks":[]}})"});
  EXPECT_THROW(runUntilComplete(repository.fetch(kToken)), ApiException);
}

class OwnStorageServiceTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    token_ = service().state().createSignedInAccount(SeededAccount{.email = "ana@example.org"});
    accountId_ = service().state().with(
        [](test_service::ServiceData& data) { return data.accountByEmail("ana@example.org")->id; });
  }
  Json lastBody(const char* call) {
    const auto sent = service().log().calls(call);
    if (sent.empty()) return Json();
    return Json::parse(sent.back().body);
  }

  std::string token_;
  std::int64_t accountId_ = 0;
};

TEST_F(OwnStorageServiceTest, ADeviceHeldSaveSendsOnlyWhatItSays) {
  OwnStorageRepository repository(api());
  const auto first = runUntilComplete(repository.saveDeviceHeld(
      OwnStorageDeviceHeld{.kind = StorageKind::webdav, .displayHost = "dav.example.org", .deviceVerified = true},
      token_));
  const Json sent = lastBody("PUT /account/storage");
  EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"storageKind", "displayHost", "deviceVerified"}));
  EXPECT_EQ(sent["storageKind"], "webdav");
  EXPECT_EQ(sent["displayHost"], "dav.example.org");
  EXPECT_EQ(sent["deviceVerified"], true);
  ASSERT_TRUE(first.configuration);
  EXPECT_EQ(first.configuration->storageKind, StorageKind::webdav);
  EXPECT_TRUE(first.configuration->credentialsOnDevice);
  EXPECT_EQ(first.message, "Saved.");
  ASSERT_TRUE(first.configuration->locationId);

  // No host: null, not left out; the optional keys follow in their order.
  runUntilComplete(repository.saveDeviceHeld(OwnStorageDeviceHeld{.kind = StorageKind::webdav,
                                                                  .displayHost = std::nullopt,
                                                                  .deviceVerified = true,
                                                                  .locationId = "marker-id-7",
                                                                  .adopt = true},
                                             token_));
  const Json adopted = lastBody("PUT /account/storage");
  EXPECT_EQ(keysOf(adopted),
            (std::vector<std::string>{"storageKind", "displayHost", "deviceVerified", "locationId", "adopt"}));
  EXPECT_TRUE(adopted["displayHost"].is_null());
  const auto state = runUntilComplete(repository.fetch(token_));
  ASSERT_TRUE(state.configuration);
  EXPECT_EQ(state.configuration->locationId, "marker-id-7");
  EXPECT_EQ(state.kinds.size(), 3u);

  runUntilComplete(repository.saveDeviceHeld(
      OwnStorageDeviceHeld{.kind = StorageKind::sftp, .deviceVerified = false, .newPlace = true}, token_));
  EXPECT_EQ(keysOf(lastBody("PUT /account/storage")),
            (std::vector<std::string>{"storageKind", "displayHost", "deviceVerified", "newPlace"}));
}

TEST_F(OwnStorageServiceTest, ARefusedDeviceHeldSaveThrows) {
  OwnStorageRepository repository(api());
  // Adopting a place needs a storage of that kind on record.
  try {
    runUntilComplete(repository.saveDeviceHeld(
        OwnStorageDeviceHeld{.kind = StorageKind::sftp, .deviceVerified = true, .locationId = "x1", .adopt = true},
        token_));
    ADD_FAILURE() << "the refusal became a result";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 422);
  }
}

TEST_F(OwnStorageServiceTest, AnS3SaveSendsTheSecretOnlyInItsBody) {
  OwnStorageRepository repository(api());
  scan().add(kSecret);
  service().state().with([this](test_service::ServiceData& data) {
    data.area<test_service::OwnStorageState>().failingChecks[accountId_]["sign"] = "signature refused";
    return 0;
  });
  const OwnStorageSaveResult failed = runUntilComplete(repository.saveS3(s3Settings(), token_));
  const Json sent = lastBody("PUT /account/storage");
  EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"storageKind", "provider", "endpoint", "region", "bucket",
                                                    "keyPrefix", "accessKey", "secretKey", "usePathStyle"}));
  EXPECT_EQ(sent["storageKind"], "s3");
  EXPECT_EQ(sent["secretKey"], kSecret);
  EXPECT_EQ(sent["usePathStyle"], true);
  // The 422 of a failed check is a result: the checks up to the failing one.
  EXPECT_EQ(failed.message, "The storage check failed (sign: signature refused), so nothing was saved.");
  ASSERT_EQ(failed.checks.size(), 4u);
  EXPECT_EQ(failed.checks.back(), (OwnStorageCheck{"sign", false, "signature refused"}));
  ASSERT_TRUE(failed.configuration);
  EXPECT_FALSE(failed.configuration->verified);
  EXPECT_EQ(failed.configuration->accessKey, "AKIA-ACCESS");

  service().state().with([](test_service::ServiceData& data) {
    data.area<test_service::OwnStorageState>().failingChecks.clear();
    return 0;
  });
  const OwnStorageSaveResult saved = runUntilComplete(repository.saveS3(s3Settings(), token_));
  ASSERT_TRUE(saved.configuration);
  EXPECT_TRUE(saved.configuration->verified);
  EXPECT_EQ(saved.checks.size(), 5u);
  const auto state = runUntilComplete(repository.fetch(token_));
  ASSERT_TRUE(state.configuration);
  EXPECT_EQ(state.configuration->provider, "minio");
  EXPECT_TRUE(state.configuration->usePathStyle);
  const OwnStorageSaveResult verified = runUntilComplete(repository.verify(token_));
  EXPECT_EQ(verified.message, "Your storage passed every check.");
  EXPECT_EQ(lastBody("POST /account/storage/verify"), Json::object());
}

TEST_F(OwnStorageServiceTest, NoFailureCarriesTheSecret) {
  OwnStorageRepository repository(api());
  scan().add(kSecret);
  // A field refusal (422 without checks) and a connection that drops.
  OwnStorageS3Settings noBucket = s3Settings();
  noBucket.bucket.clear();
  std::vector<std::string> texts;
  try {
    runUntilComplete(repository.saveS3(noBucket, token_));
    ADD_FAILURE() << "a refusal without checks became a result";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 422);
    texts.push_back(error.what());
    texts.push_back(error.message());
    if (error.payload()) texts.push_back(error.payload()->dump());
  }
  service().faults().add(test_service::InjectedFault::of(test_service::FaultKind::drop, "PUT", "/account/storage"));
  try {
    runUntilComplete(repository.saveS3(s3Settings(), token_));
    ADD_FAILURE() << "a dropped connection became a result";
  } catch (const ApiException& error) {
    EXPECT_FALSE(error.statusCode());
    texts.push_back(error.what());
  }
  for (const std::string& text : texts) EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
}

}  // namespace
}  // namespace lumarex::testing
