// The signed-in devices: the list read from scripted answers (what the
// service may leave out or send of another kind) and the sign-out of a
// device against the loopback service's own sessions.
#include "services/account/device_session_repository.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/record_type_error.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/replies.hpp"

namespace lumarex::testing {
namespace {

using test_service::Reply;
using test_service::SeededAccount;

// One scripted answer and the list it should give. An empty vector and no vector differ: the first
// means an accepted answer without devices, the second a RecordTypeError.
struct ListCase {
  const char* name;
  const char* body;
  // None: the answer is refused as malformed.
  std::optional<std::vector<DeviceSession>> devices;
};

// googletest finds this by argument lookup and prints the case's name where it would otherwise
// dump the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.name;
}

DeviceSession device(std::int64_t id, std::string name, bool current, std::optional<const char*> lastUsed) {
  DeviceSession made{.id = id, .name = std::move(name), .current = current};
  // Parsing turns the text into the same kind of value the record holds, so the comparison does
  // not depend on the machine's time zone. Without a text the field stays unset.
  if (lastUsed) made.lastUsedAt = localtime::parse(*lastUsed);
  return made;
}

// A lastUsedAt that is missing, not a text or not a date is dropped and the device kept. Wrong
// structure is not forgiven: one entry that is no object, or the id "7" as text, refuses the whole
// list. Ids 9 and 3 stay in the order sent.
const ListCase kListCases[] = {
    {"InServiceOrder",
     R"({"data":[{"id":9,"name":"Laptop","current":false,"lastUsedAt":"2026-03-04T05:06:07Z"},)"
     R"({"id":3,"name":"Desk","current":true,"lastUsedAt":"2026-03-05T10:00:00+02:00"}]})",
     std::vector{device(9, "Laptop", false, "2026-03-04T05:06:07Z"),
                 device(3, "Desk", true, "2026-03-05T10:00:00+02:00")}},
    {"MissingLastUsed", R"({"data":[{"id":4,"name":"Old","current":false}]})",
     std::vector{device(4, "Old", false, std::nullopt)}},
    {"LastUsedNotText", R"({"data":[{"id":4,"name":"Old","lastUsedAt":1700000000}]})",
     std::vector{device(4, "Old", false, std::nullopt)}},
    {"LastUsedUnparsable", R"({"data":[{"id":4,"name":"Old","lastUsedAt":"yesterday"}]})",
     std::vector{device(4, "Old", false, std::nullopt)}},
    {"EmptyEntryTakesDefaults", R"({"data":[{}]})", std::vector{device(0, "", false, std::nullopt)}},
    {"NoData", R"({"message":"ok"})", std::vector<DeviceSession>{}},
    {"NullData", R"({"data":null})", std::vector<DeviceSession>{}},
    {"DataNotList", R"({"data":{"id":1}})", std::nullopt},
    {"EntryNotObject", R"({"data":[1]})", std::nullopt},
    {"IdNotInteger", R"({"data":[{"id":"7"}]})", std::nullopt},
};

using DeviceSessionRepositoryTest = ServiceClientTest;

class DeviceListTest : public ServiceClientTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DeviceListTest, ReadsTheAnswer) {
  DeviceSessionRepository repository(scriptedApi());
  script(Reply{.body = GetParam().body});
  // The return matters: the comparison below dereferences the list, which this case does not have.
  if (!GetParam().devices) {
    EXPECT_THROW(runUntilComplete(repository.fetchDevices("tok-devices-123456")), RecordTypeError);
    return;
  }
  EXPECT_EQ(runUntilComplete(repository.fetchDevices("tok-devices-123456")), *GetParam().devices);
}

// googletest accepts only letters, digits and underscores in these names, and they must be unique,
// so the case names have no spaces.
INSTANTIATE_TEST_SUITE_P(Answers, DeviceListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSessionRepositoryTest, SignOutAnswerReadsOnlyTheFlag) {
  DeviceSessionRepository repository(scriptedApi());
  // Only the JSON value true counts as the current device having been signed out. The text "true"
  // and any missing level read as false and do not throw.
  const std::pair<const char*, bool> answers[] = {
      {R"({})", false},
      {R"({"data":{}})", false},
      {R"({"data":{"signedOutCurrentDevice":"true"}})", false},
      {R"({"data":{"signedOutCurrentDevice":false}})", false},
      {R"({"data":{"signedOutCurrentDevice":true}})", true},
  };
  for (const auto& [body, ended] : answers) {
    SCOPED_TRACE(body);
    script(Reply{.body = body});
    EXPECT_EQ(runUntilComplete(repository.signOutDevice("tok-devices-123456", 42)), ended);
  }
}

TEST_F(DeviceSessionRepositoryTest, DevicesAgainstTheService) {
  const std::string token = service().state().createSignedInAccount(SeededAccount{.email = "ana@example.org"}, "Desk");
  // Opens a second session on the account made just above, directly in the service's data, so the
  // list has a device that is not the current one.
  const std::string other = service().state().with([](test_service::ServiceData& data) {
    return data.openSession(*data.accountByEmail("ana@example.org"), "Laptop").token;
  });
  DeviceSessionRepository repository(api());

  auto devices = runUntilComplete(repository.fetchDevices(token));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "Desk");
  EXPECT_TRUE(devices[0].current);
  EXPECT_EQ(devices[1].name, "Laptop");
  EXPECT_FALSE(devices[1].current);
  EXPECT_TRUE(devices[1].lastUsedAt);

  // Drops the requests made so far, so that the log holds the sign-out alone.
  service().log().clear();
  // False, because the laptop's session ended and not the one making the call.
  EXPECT_FALSE(runUntilComplete(repository.signOutDevice(token, devices[1].id)));
  const auto sent = service().log().entries();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].apiPath, "/account/devices/" + std::to_string(devices[1].id));
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(runUntilComplete(repository.fetchDevices(token)).size(), 1u);
  // The laptop's own token is now refused, so the sign-out ended the session and did not just
  // shorten the list.
  EXPECT_THROW(runUntilComplete(repository.fetchDevices(other)), ApiException);

  // The current device goes last, since its token is needed for every call before this. Now the
  // answer is true, and the token fails with 401.
  EXPECT_TRUE(runUntilComplete(repository.signOutDevice(token, devices[0].id)));
  try {
    runUntilComplete(repository.fetchDevices(token));
    ADD_FAILURE() << "the ended session still lists devices";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 401);
  }
}

}  // namespace
}  // namespace lumarex::testing
