// The status answer's reader: defaults, wrong types, the library summary and
// the storage block.

#include "models/sync/sync_status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

const SyncTime kNow{1'773'597'600'000'000us};
// Parentheses are needed: with braces, 64 and 'a' would be taken as a list of two characters. A
// digest must be 64 characters long to be accepted.
const std::string kDigest(64, 'a');

// The device's time goes in as kNow, which lets the cases see where the reader falls back on it.
SyncStatus read(const std::string& text) {
  return SyncStatus::fromJson(SyncJson::parse(text), kNow);
}

// Only serverTime depends on the call; the other fields must match a default-constructed status.
TEST(SyncStatusReader, AnEmptyObjectGivesEveryDefault) {
  const auto status = read("{}");
  SyncStatus expected;
  expected.serverTime = kNow;
  EXPECT_EQ(status, expected);
  EXPECT_EQ(status.pollIntervalSeconds, 45);
  EXPECT_FALSE(status.reportsLastChange);
  EXPECT_EQ(status.storage, StorageCapabilities{});
  EXPECT_FALSE(status.storage.credentialsOnDevice());
}

// One bad key is enough to lose the whole answer, also when it sits inside the storage block.
// Numbers are not treated alike: a fractional storageQuotaGb fails, while the next case accepts a
// fractional usedStorageBytes. 1e30 is a valid number but fails because it is beyond any 64-bit
// integer.
TEST(SyncStatusReader, AWronglyTypedKeyFailsTheWholeAnswer) {
  const std::vector<std::string> bad{
      R"({"syncEnabled": "yes"})",
      R"({"storageQuotaGb": 1.5})",
      R"({"usedStorageBytes": "10"})",
      R"({"pollIntervalSeconds": "45"})",
      R"({"serverTime": 17})",
      R"({"lastChangeAt": false})",
      R"({"readOnly": 1})",
      R"({"rawSupport": "true"})",
      R"({"maxUploadBytes": [1]})",
      R"({"library": "x"})",
      R"({"storage": []})",
      R"({"storage": {"sharing": "no"}})",
      R"({"storage": {"kind": 3}})",
      R"({"storage": {"limitations": {}}})",
      R"({"usedStorageBytes": 1e30})",
      R"([])",
  };
  for (const auto& text : bad) EXPECT_THROW(read(text), RecordTypeError) << text;
}

// 10.9 is cut to 10, not rounded to 11. 19:00 at +01:00 is the same instant as kNow, and a null
// syncEnabled reads as false, like a missing one.
TEST(SyncStatusReader, NumbersTakenAsIntegersAndTimes) {
  const auto status = read(R"({"usedStorageBytes": 10.9, "maxUploadBytes": 0, "serverTime": "not a time",
                               "lastChangeAt": "2026-03-15T19:00:00+01:00", "syncEnabled": null})");
  EXPECT_EQ(status.usedStorageBytes, 10);
  EXPECT_EQ(status.maxUploadBytes, 0) << "0 is kept; the engine reads it as no limit";
  EXPECT_EQ(status.serverTime, kNow) << "an unparsable server time is the device's";
  EXPECT_EQ(status.lastChangeAt, kNow + 0s);
  EXPECT_TRUE(status.reportsLastChange);
  EXPECT_FALSE(status.syncEnabled);
}

// reportsLastChange follows the presence of the key, not its value. Null and an unreadable text
// both count as reported without a time, so a caller has to look at both fields to tell "no change
// yet" from "not reported".
TEST(SyncStatusReader, LastChangeNullIsNotAbsent) {
  struct Case {
    const char* text;
    bool reports;
    bool hasTime;
  };
  for (const Case& c : {Case{R"({})", false, false}, Case{R"({"lastChangeAt": null})", true, false},
                        Case{R"({"lastChangeAt": "junk"})", true, false},
                        Case{R"({"lastChangeAt": "2026-03-15T18:00:00Z"})", true, true}}) {
    const auto status = read(c.text);
    EXPECT_EQ(status.reportsLastChange, c.reports) << c.text;
    EXPECT_EQ(status.lastChangeAt.has_value(), c.hasTime) << c.text;
  }
}

// A summary that breaks a rule is dropped while the rest of the answer is kept; a library that is
// no object at all fails the answer, as shown further up. The count is cut to an integer, 3.7 to
// 3, but its sign counts first: -0.5 would otherwise pass as 0. Upper-case digits make a digest
// invalid.
TEST(SyncStatusReader, TheLibrarySummaryRules) {
  struct Case {
    std::string library;
    std::optional<SyncLibrarySummary> summary;
  };
  const std::string upper(64, 'A');
  const std::vector<Case> cases{
      {R"({"mediaCount": 3, "digest": ")" + kDigest + R"("})", SyncLibrarySummary{3, kDigest}},
      {R"({"mediaCount": 3.7, "digest": ")" + kDigest + R"(", "other": 1})", SyncLibrarySummary{3, kDigest}},
      {R"({"mediaCount": 3, "digest": ")" + upper + R"("})", std::nullopt},
      {R"({"mediaCount": -1, "digest": ")" + kDigest + R"("})", std::nullopt},
      {R"({"mediaCount": -0.5, "digest": ")" + kDigest + R"("})", std::nullopt},
      {R"({"mediaCount": "3", "digest": ")" + kDigest + R"("})", std::nullopt},
      {R"({"mediaCount": 3, "digest": "abc"})", std::nullopt},
      {R"({"digest": ")" + kDigest + R"("})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read(R"({"library": )" + c.library + "}").library, c.summary) << c.library;
}

// Null leaves sharing at its default of true, and 2.9 pending deletions become 2. The limitations
// must be an array, but a number among its entries does not fail the answer.
TEST(SyncStatusReader, TheStorageBlock) {
  const auto own = read(R"({"storage": {"ownStorage": true, "kind": "webdav", "configured": false, "sharing": null,
      "pendingDeletions": 2.9, "locationId": "loc-1", "limitations": [1, "x"], "webViewer": true}})")
                       .storage;
  EXPECT_TRUE(own.ownStorage);
  EXPECT_EQ(own.kind, StorageKind::webdav);
  EXPECT_FALSE(own.configured);
  EXPECT_TRUE(own.sharing);
  EXPECT_EQ(own.pendingDeletions, 2);
  EXPECT_EQ(own.locationId, "loc-1");
  EXPECT_TRUE(own.credentialsOnDevice());

  // The kind is matched with its case, and an unknown text gives none, whereas a number fails the
  // read.
  EXPECT_EQ(read(R"({"storage": {"ownStorage": true, "kind": "WebDAV"}})").storage.kind, std::nullopt);
  // Own storage alone does not put credentials on the device: the kind matters too, since s3 gives
  // false where webdav gave true. Without own storage the answer is false for sftp.
  EXPECT_FALSE(read(R"({"storage": {"ownStorage": true, "kind": "s3"}})").storage.credentialsOnDevice());
  EXPECT_FALSE(read(R"({"storage": {"ownStorage": false, "kind": "sftp"}})").storage.credentialsOnDevice());
  EXPECT_EQ(read(R"({"storage": null})").storage, StorageCapabilities{});
}

}  // namespace
}  // namespace lumarex
