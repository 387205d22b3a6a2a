// The pure rules of the upload protocol: media ids, the time-out by size,
// the reading of the initiate answer and the minted object key rule.
#include <gtest/gtest.h>

#include "models/record_type_error.hpp"
#include "services/sync/sync_media_ids.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_transfer_targets.hpp"

namespace lumarex {
namespace {

// Expected ids from an independent implementation of RFC 4122 name-based
// UUIDs (SHA-1, URL namespace).
TEST(SyncMediaIds, NameBasedUuidsInTheUrlNamespace) {
  EXPECT_EQ(derivedSyncMediaId("album1", "IMG_1.jpg"), "b949ef74-1d4b-5a6a-b647-531aa0bbb6f5");
  // The escapes are the UTF-8 bytes of an accented letter, so the hash covers the path's bytes as
  // they stand. A hex escape swallows any hex digits that follow it; here a t and a blank end it.
  EXPECT_EQ(derivedSyncMediaId("album1", "Sub Folder/\xc3\xa9t\xc3\xa9 1.JPG"), "cea3e1bd-bc08-5f13-894a-967b52c9ae35");
  EXPECT_EQ(derivedSyncMediaId("album2", "IMG_1.jpg"), "d8865ecc-363c-559a-aea9-0e4519e51304")
      << "the same path in another album is another id";
  EXPECT_EQ(
      fallbackSyncMediaId("album1", "IMG_1.jpg", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
      "53e0cbaa-e138-5d07-9c43-1aaff6ddead9");
  // An empty last argument gives no id at all instead of one built from an empty part.
  EXPECT_EQ(fallbackSyncMediaId("album1", "IMG_1.jpg", ""), std::nullopt);
  EXPECT_EQ(nameBasedUuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8", ""), "1b4db7eb-4057-5ddf-91e0-36dec72071f5");
}

TEST(SyncUploadTimeout, StepsUpAtSixtyOneMillionBytes) {
  struct Case {
    std::int64_t size;
    std::int64_t seconds;
  };
  // Below 61'440'000 bytes the time-out is a flat 600 s, also for zero and negative sizes. From
  // there on it is 600 s plus one second per full 102'400 bytes: 61'440'000 gives 600 + 600 =
  // 1200, and 1'073'741'824 gives 600 + 10'485 = 11'085. The jump at the boundary is therefore
  // expected.
  const std::vector<Case> cases = {
      {0, 600}, {-5, 600}, {61'439'999, 600}, {61'440'000, 1200}, {61'542'400, 1201}, {1'073'741'824, 11'085},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyncRepository::transferTimeoutForSize(c.size).count(), c.seconds) << c.size;
  }
}

// Builds a complete, valid answer afresh on every call and lets the caller spoil one key, so each
// case differs from the good answer in that key alone.
SyncJson target(std::function<void(SyncJson&)> adjust = {}) {
  SyncJson data = SyncJson::parse(R"({"uploadSessionId":"s1","clientMediaId":"m1","bucket":"b",
    "objectKey":"media/1/2/x","uploadUrl":"https://h/blob/s1","uploadHeaders":{"Content-Type":"image/jpeg"},
    "expiresAt":"2026-01-02T03:04:05Z","storageKind":"webdav"})");
  // The default is an empty function, and calling one would throw.
  if (adjust) adjust(data);
  return data;
}

TEST(SyncUploadTargetReading, ReadsEachKeyByItsRule) {
  // Passed in as the replacement for an unreadable expiry. It lies in 2023 and the answer's date
  // in 2026, so the later comparison can tell a date that was read from the fallback.
  const SyncTime now = localtime::fromClock(Clock::WallTime(std::chrono::seconds(1'700'000'000)));
  const SyncUploadTarget full = SyncUploadTarget::fromJson(target(), now);
  EXPECT_EQ(full.uploadSessionId, "s1");
  EXPECT_EQ(full.uploadUrl, "https://h/blob/s1");
  EXPECT_EQ(full.uploadHeaders, (TransferHeaders{{"Content-Type", "image/jpeg"}}));
  EXPECT_EQ(full.storageKind, StorageKind::webdav);
  EXPECT_NE(full.expiresAt, now);

  struct Case {
    const char* name;
    std::function<void(SyncJson&)> adjust;
    std::function<void(const SyncUploadTarget&)> expect;
  };
  // These keys are read leniently: a value of the wrong shape or a missing key gives a default and
  // does not reject the answer. For uploadUrl this holds for null only, which leaves the optional
  // empty.
  const std::vector<Case> cases = {
      {"headers as a list give none", [](SyncJson& d) { d["uploadHeaders"] = SyncJson::array({"a"}); },
       [](const SyncUploadTarget& t) { EXPECT_TRUE(t.uploadHeaders.empty()); }},
      {"header numbers become text",
       [](SyncJson& d) {
         d["uploadHeaders"] = SyncJson{{"x-size", 42}};
       },
       [](const SyncUploadTarget& t) {
         EXPECT_EQ(t.uploadHeaders, (TransferHeaders{{"x-size", "42"}}));
       }},
      {"unknown kind is s3", [](SyncJson& d) { d["storageKind"] = "ftp"; },
       [](const SyncUploadTarget& t) { EXPECT_EQ(t.storageKind, StorageKind::s3); }},
      {"missing kind is s3", [](SyncJson& d) { d.erase("storageKind"); },
       [](const SyncUploadTarget& t) { EXPECT_EQ(t.storageKind, StorageKind::s3); }},
      {"null url means own storage", [](SyncJson& d) { d["uploadUrl"] = nullptr; },
       [](const SyncUploadTarget& t) { EXPECT_FALSE(t.uploadUrl); }},
      {"missing key is empty", [](SyncJson& d) { d.erase("objectKey"); },
       [](const SyncUploadTarget& t) { EXPECT_EQ(t.objectKey, ""); }},
      {"bad expiry is now", [](SyncJson& d) { d["expiresAt"] = "soon"; },
       [now](const SyncUploadTarget& t) { EXPECT_EQ(t.expiresAt, now); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect(SyncUploadTarget::fromJson(target(c.adjust), now));
  }
  // These faults reject the whole answer: a missing session id, or a value of the wrong type where
  // a text is needed. uploadUrl appears in both lists, since null has a meaning and true has none.
  const std::vector<std::function<void(SyncJson&)>> malformed = {
      [](SyncJson& d) { d.erase("uploadSessionId"); },
      [](SyncJson& d) { d["clientMediaId"] = 5; },
      [](SyncJson& d) { d["bucket"] = 5; },
      [](SyncJson& d) { d["uploadUrl"] = true; },
  };
  for (const auto& adjust : malformed) {
    EXPECT_THROW(SyncUploadTarget::fromJson(target(adjust), now), RecordTypeError);
  }
}

TEST(MintedObjectKey, NamesExactlyOneMediaObject) {
  struct Case {
    const char* key;
    bool minted;
  };
  // A minted key is media, two numbers made of digits, then a lowercase UUID, a hyphen and a name
  // that is not empty. Folders may stand in front of media, but an empty segment is refused
  // wherever it occurs: at the start, in the middle or at the end. The UUID alone or with a bare
  // hyphen names no object.
  const std::vector<Case> cases = {
      {"media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", true},
      {"a/b/media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-x", true},
      {"media/7/1a2/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", false},
      {"media/7/12/0F8FAD5B-D9CB-469F-A165-70867728950E-IMG_1.jpg", false},
      {"7/12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", false},
      {"media//12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", false},
      {"/media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", false},
      {"media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg/", false},
      {"media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-", false},
      {"media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e", false},
      {"media/7/12", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncRepository::isMintedObjectKey(c.key), c.minted) << c.key;
}

}  // namespace
}  // namespace lumarex
