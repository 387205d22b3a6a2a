// How the deletion status reads the service's answer: the state matched
// exactly, the grace period truncated to whole days with 7 when absent, and
// times that are not usable ISO 8601 texts read as absent.
#include "models/account/account_deletion_status.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lumarex {
namespace {

using Json = nlohmann::ordered_json;
using State = AccountDeletionState;

// One row of the table: the answer and what it has to read as. For the two times only presence is
// compared here.
struct Case {
  const char* name;
  const char* data;  // the "data" object as the service sends it
  State state;
  std::int64_t graceDays;
  bool codeExpires;
  bool scheduled;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class DeletionStatusReading : public ::testing::TestWithParam<Case> {};

TEST_P(DeletionStatusReading, ReadsTheDataObject) {
  const Case& c = GetParam();
  const AccountDeletionStatus status = AccountDeletionStatus::fromJson(Json::parse(c.data));
  EXPECT_EQ(status.state, c.state);
  EXPECT_EQ(status.graceDays, c.graceDays);
  EXPECT_EQ(status.codeExpiresAt.has_value(), c.codeExpires);
  EXPECT_EQ(status.scheduledFor.has_value(), c.scheduled);
}

// No row makes the read throw: a value of the wrong kind falls back on its own and leaves the
// others alone. The unknown status "cancelled" reads as none but keeps its graceDays of 3; 14.9 is
// cut to 14, and 1e300, beyond 64 bits, stops at INT64_MAX. The names become test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeletionStatusReading,
    ::testing::Values(Case{"empty", "{}", State::none, 7, false, false},
                      Case{"pending", R"({"status":"pending_confirmation","codeExpiresAt":"2026-03-01T10:00:00Z"})",
                           State::pendingConfirmation, 7, true, false},
                      Case{"scheduled",
                           R"({"status":"scheduled","graceDays":30,"scheduledFor":"2026-03-31T10:00:00+02:00"})",
                           State::scheduled, 30, false, true},
                      Case{"statusInOtherCase", R"({"status":"Pending_confirmation"})", State::none, 7, false, false},
                      Case{"statusUnknown", R"({"status":"cancelled","graceDays":3})", State::none, 3, false, false},
                      Case{"statusNotText", R"({"status":1})", State::none, 7, false, false},
                      Case{"graceDaysReal", R"({"graceDays":14.0})", State::none, 14, false, false},
                      Case{"graceDaysFraction", R"({"graceDays":14.9})", State::none, 14, false, false},
                      Case{"graceDaysText", R"({"graceDays":"14"})", State::none, 7, false, false},
                      Case{"graceDaysNull", R"({"graceDays":null})", State::none, 7, false, false},
                      Case{"graceDaysHuge", R"({"graceDays":1e300})", State::none, INT64_MAX, false, false},
                      Case{"timesEmpty", R"({"status":"scheduled","codeExpiresAt":"","scheduledFor":""})",
                           State::scheduled, 7, false, false},
                      Case{"timesUnparsable",
                           R"({"status":"scheduled","codeExpiresAt":"soon","scheduledFor":"next week"})",
                           State::scheduled, 7, false, false},
                      Case{"timesNotText", R"({"status":"scheduled","codeExpiresAt":1700000000,"scheduledFor":{}})",
                           State::scheduled, 7, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeletionStatusAnswer, TheScheduledMomentIsTheInstantSent) {
  const auto status = AccountDeletionStatus::fromJson(
      Json::parse(R"({"status":"scheduled","scheduledFor":"2026-03-31T10:00:00+02:00"})"));
  // The next check dereferences the optional, so a missing time has to stop the test here.
  ASSERT_TRUE(status.scheduledFor);
  // 10:00 at +02:00 is 08:00 in UTC. Both sides are formatted in UTC, so the result doesn't depend
  // on the zone of the machine.
  EXPECT_EQ(localtime::formatUtc(*status.scheduledFor),
            localtime::formatUtc(*localtime::parse("2026-03-31T08:00:00Z")));
}

TEST(DeletionStatusAnswer, AnAnswerWithoutADataObjectReadsAsNoDeletion) {
  const AccountDeletionStatus none{};
  // A missing, null or array data value, and an answer that is no object at all, each give the
  // default status and not an error.
  for (const char* answer : {R"({})", R"({"data":null})", R"({"data":[1]})", R"({"message":"ok"})", "[]"}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(AccountDeletionStatus::fromAnswer(Json::parse(answer)), none);
  }
  // The counterpart: with an object under data, fromAnswer reads the state from it.
  const auto read = AccountDeletionStatus::fromAnswer(Json::parse(R"({"data":{"status":"scheduled"}})"));
  EXPECT_EQ(read.state, State::scheduled);
}

}  // namespace
}  // namespace lumarex
