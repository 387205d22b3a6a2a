// The manifest rows: strict readers, defaults, and writers the readers take
// back unchanged.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/sync/sync_records.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// 2026-03-15T18:00:00Z, handed to the readers as the present time so that a defaulted updatedAt
// can be compared exactly. Being a whole second, it is written with .000 below.
const SyncTime kNow{1'773'597'600'000'000us};

// The text must be well-formed JSON: a syntax error would throw the parser's own exception, not
// the SyncRecordReadError that the failing rows expect.
SyncJson parsed(const char* text) {
  return SyncJson::parse(text);
}

// Fields not set on expected are compared too, so they must keep the values a default-constructed
// item has.
TEST(SyncMediaManifestItem, OnlyTheIdGivesEveryDefault) {
  const auto row = SyncMediaManifestItem::fromJson(parsed(R"({"clientMediaId": "m-1"})"), kNow);
  SyncMediaManifestItem expected;
  expected.clientMediaId = "m-1";
  expected.originalFilename = "asset";
  expected.mediaKind = "image";
  expected.mimeType = "application/octet-stream";
  expected.updatedAt = kNow;
  EXPECT_EQ(row, expected);
  EXPECT_EQ(SyncMediaManifestItem::fromJson(parsed(R"({"clientMediaId": "m-1", "sizeBytes": null,
      "mimeType": null, "needsReupload": null})"),
                                            kNow),
            expected)
      << "null reads as absent";
}

// The id is required, so leaving it out and giving null both fail. The check is on the JSON type,
// not the value: 14.0 is a floating-point number and fails where 14 is accepted, and a numeric
// updatedAt fails although an unreadable text in a time field does not.
TEST(SyncMediaManifestItem, APresentValueOfAnotherTypeFailsTheRow) {
  const std::vector<const char*> bad{
      R"({})",
      R"({"clientMediaId": null})",
      R"({"clientMediaId": 7})",
      R"({"clientMediaId": "m", "sizeBytes": 14.0})",
      R"({"clientMediaId": "m", "sizeBytes": "14"})",
      R"({"clientMediaId": "m", "needsReupload": "true"})",
      R"({"clientMediaId": "m", "clientAlbumId": 3})",
      R"({"clientMediaId": "m", "updatedAt": 1700000000})",
      R"({"clientMediaId": "m", "checksumSha256": false})",
      R"(["m"])",
  };
  for (const char* text : bad)
    EXPECT_THROW(SyncMediaManifestItem::fromJson(parsed(text), kNow), SyncRecordReadError) << text;
}

// The time goes in with an offset of one hour, so 19:00:00.250+01:00 comes out as 18:00:00.250Z.
// Reading back equal holds for the empty fields because they are written as null, which the reader
// treats as absent.
TEST(SyncMediaManifestItem, WritesEveryKeyAndReadsBackEqual) {
  auto row = SyncMediaManifestItem::fromJson(parsed(R"({"clientMediaId": "m-1", "clientAlbumId": null, "sizeBytes": 14,
                 "updatedAt": "2026-03-15T19:00:00.250+01:00", "deletedAt": "not a time"})"),
                                             kNow);
  EXPECT_EQ(row.clientAlbumId, std::nullopt);
  EXPECT_EQ(row.deletedAt, std::nullopt) << "a text that does not parse reads as none";
  const SyncJson written = row.toJson();
  // Null fields count among the twelve, so a writer that left them out would fail here.
  ASSERT_EQ(written.size(), 12u);
  EXPECT_TRUE(written["clientAlbumId"].is_null());
  EXPECT_TRUE(written["deletedAt"].is_null());
  EXPECT_EQ(written["updatedAt"], "2026-03-15T18:00:00.250Z") << "written in UTC";
  EXPECT_EQ(SyncMediaManifestItem::fromJson(written, kNow), row);
}

// Both permissions default to true, so a row that does not mention them grants them. The default
// title stands in only for a missing one, not for an empty one.
TEST(SyncAlbumManifestItem, OnlyTheIdGivesEveryDefault) {
  const auto row = SyncAlbumManifestItem::fromJson(parsed(R"({"clientAlbumId": "a-1"})"), kNow);
  SyncAlbumManifestItem expected;
  expected.clientAlbumId = "a-1";
  expected.title = "Album";
  expected.updatedAt = kNow;
  EXPECT_EQ(row, expected);
  EXPECT_TRUE(row.canEditMedia && row.canManageShare);
  EXPECT_EQ(SyncAlbumManifestItem::fromJson(parsed(R"({"clientAlbumId": "a-1", "title": ""})"), kNow).title, "")
      << "an empty title stays empty";
}

// Two kinds of tolerance meet here. A sharedRole may be an unknown text, which reads as no role,
// but not a number. A deviceFolder of any listed type is accepted, yet only the exact lower-case
// "camera" is kept.
TEST(SyncAlbumManifestItem, RoleAndCameraMarkerTable) {
  struct Case {
    const char* extra;
    std::optional<AlbumShareRole> role;
    std::optional<std::string> folder;
  };
  const std::vector<Case> cases{
      {R"("sharedRole": "viewer")", AlbumShareRole::viewer, std::nullopt},
      {R"("sharedRole": "admin")", std::nullopt, std::nullopt},
      {R"("deviceFolder": "camera")", std::nullopt, "camera"},
      {R"("deviceFolder": "Camera")", std::nullopt, std::nullopt},
      {R"("deviceFolder": true)", std::nullopt, std::nullopt},
      {R"("deviceFolder": 4)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"clientAlbumId": "a-1", )") + c.extra + "}";
    const auto row = SyncAlbumManifestItem::fromJson(SyncJson::parse(text), kNow);
    EXPECT_EQ(row.sharedRole, c.role) << text;
    EXPECT_EQ(row.deviceFolder, c.folder) << text;
  }
  // Unlike deviceFolder, these keys keep the strict type check: a number for the role or for a
  // flag fails the whole row.
  EXPECT_THROW(SyncAlbumManifestItem::fromJson(parsed(R"({"clientAlbumId": "a", "sharedRole": 1})"), kNow),
               SyncRecordReadError);
  EXPECT_THROW(SyncAlbumManifestItem::fromJson(parsed(R"({"clientAlbumId": "a", "isPinned": 1})"), kNow),
               SyncRecordReadError);
}

// Comparing the dumped text also fixes the key order. A missing role is written as null, while a
// missing deviceFolder leaves no key at all.
TEST(SyncAlbumManifestItem, NoRoleWritesNullAndOptionalTimesOnlyWhenSet) {
  SyncAlbumManifestItem row;
  row.clientAlbumId = "a-1";
  row.title = "Trips";
  row.updatedAt = kNow;
  const SyncJson written = row.toJson();
  EXPECT_EQ(written.dump(),
            R"({"clientAlbumId":"a-1","title":"Trips","isPinned":false,"isFavorite":false,"shared":false,)"
            R"("sharedRole":null,"canEditMedia":true,"canManageShare":true,"updatedAt":"2026-03-15T18:00:00.000Z"})");
  EXPECT_EQ(SyncAlbumManifestItem::fromJson(written, kNow), row);
}

}  // namespace
}  // namespace lumarex
