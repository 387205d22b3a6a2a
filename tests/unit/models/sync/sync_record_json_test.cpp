// The sync records' stored maps byte for byte against the fixtures, their
// readers' defaults and the small operations on the records.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "models/sync/sync_records.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

const SyncTime kNow{1'773'597'600'000'000us};  // 2026-03-15T18:00:00Z

// A missing fixture comes back as an empty string, which the caller has to check for.
std::string fixtureText(const std::string& name) {
  const auto path = std::filesystem::path(LUMAREX_TESTS_SOURCE_DIR) / "data" / "sync_state" / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two spaces of indent and a final newline, the layout the fixture files must have for the byte
// comparison to hold.
std::string stored(const SyncJson& json) {
  return json.dump(2) + "\n";
}

// Each fixture read with its record's reader and written back.
TEST(SyncRecordFixtures, EveryRecordReadsAndWritesBackByteForByte) {
  using Rewrite = std::function<SyncJson(const SyncJson&)>;
  // The readers differ in how they refuse: fromJson throws, while some fromStored return an
  // optional. value() turns an empty optional into an exception, so a dropped record fails the
  // case instead of passing unnoticed.
  const std::vector<std::pair<std::string, Rewrite>> cases{
      {"sync_media_manifest_item.json",
       [](const SyncJson& j) { return SyncMediaManifestItem::fromJson(j, kNow).toJson(); }},
      {"sync_album_manifest_item.json",
       [](const SyncJson& j) { return SyncAlbumManifestItem::fromJson(j, kNow).toJson(); }},
      {"sync_media_record.json", [](const SyncJson& j) { return SyncMediaRecord::fromJson(j, kNow).toJson(); }},
      {"sync_album_record.json",
       [](const SyncJson& j) { return SyncAlbumRecord::fromStored(j, kNow).value().toJson(); }},
      {"pending_media_move.json", [](const SyncJson& j) { return PendingMediaMove::fromStored(j).toJson(); }},
      {"suppressed_media_record.json", [](const SyncJson& j) { return SuppressedMediaRecord::fromJson(j).toJson(); }},
      {"owed_download.json", [](const SyncJson& j) { return OwedDownload::fromStored(j, kNow).value().toJson(); }},
      {"owed_deletion.json", [](const SyncJson& j) { return OwedDeletion::fromStored(j, kNow).value().toJson(); }},
      {"direct_download.json", [](const SyncJson& j) { return DirectDownload::fromStored(j, kNow).value().toJson(); }},
      {"excluded_row.json", [](const SyncJson& j) { return ExcludedRow::fromStored(j, kNow).toJson(); }},
      {"location_check.json", [](const SyncJson& j) { return LocationCheck::fromStored(j).value().toJson(); }},
      {"location_backfill.json", [](const SyncJson& j) { return LocationBackfill::fromStored(j).toJson(); }},
      {"camera_album_state.json", [](const SyncJson& j) { return CameraAlbumState::fromStored(j).toJson(); }},
      {"reconcile_state.json", [](const SyncJson& j) { return ReconcileState::fromStored(j).toJson(); }},
  };
  for (const auto& [name, rewrite] : cases) {
    const std::string text = fixtureText(name);
    // Stops before the parse, which would throw on empty text without naming the fixture.
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(stored(rewrite(SyncJson::parse(text))), text) << name;
  }
}

// ---- Media records ------------------------------------------------------------

TEST(SyncMediaRecordJson, WithoutChecksumsSixKeysAndDefaults) {
  // Only the origin, the fingerprint and the remote time can fall back to a default. The loop
  // below shows what cannot: a missing localPath, an albumId of the wrong type and a record that
  // is not an object all throw.
  const auto record =
      SyncMediaRecord::fromJson(SyncJson::parse(R"({"clientMediaId": "m-1", "albumId": "a-1", "localPath": "/p/x.jpg",
                          "remoteUpdatedAt": "yesterday"})"),
                                kNow);
  EXPECT_EQ(record.fingerprint, "");
  EXPECT_EQ(record.origin, SyncMediaOrigin::local) << "a missing origin reads as local";
  EXPECT_EQ(record.remoteUpdatedAt, kNow) << "an unparsable remote time reads as now";
  // The checksums are left out when unset, not written as null as the manifest rows do with their
  // empty fields.
  EXPECT_EQ(record.toJson().size(), 6u);
  for (const char* text : {R"({"clientMediaId": "m-1", "albumId": "a-1"})",
                           R"({"clientMediaId": "m-1", "albumId": 3, "localPath": "/p"})", R"("m-1")"})
    EXPECT_THROW(SyncMediaRecord::fromJson(SyncJson::parse(text), kNow), SyncRecordReadError) << text;
}

// localChecksum lasts only as long as the fingerprint it was stored with: passing the same
// fingerprint keeps it, passing another clears it. checksumSha256 is not tied to the fingerprint
// and survives both copies. Fields not named in the argument are taken from the record.
TEST(SyncMediaRecordJson, CopyDropsTheLocalChecksumOnlyForAnotherFingerprint) {
  const auto record = SyncMediaRecord::fromJson(SyncJson::parse(fixtureText("sync_media_record.json")), kNow);
  // Without a checksum in the fixture the next comparison would hold for two empty values and
  // prove nothing.
  ASSERT_TRUE(record.localChecksum);
  EXPECT_EQ(record.copyWith({.fingerprint = record.fingerprint}).localChecksum, record.localChecksum);
  // Designated initialisers must follow the order in which the fields are declared.
  const auto moved = record.copyWith({.albumId = "a-2", .fingerprint = "x.jpg|1|2", .localPath = "/q/x.jpg"});
  EXPECT_EQ(moved.localChecksum, std::nullopt);
  EXPECT_EQ(moved.albumId, "a-2");
  EXPECT_EQ(moved.clientMediaId, record.clientMediaId);
  EXPECT_EQ(moved.checksumSha256, record.checksumSha256);
}

// ---- Album records and signatures -------------------------------------------------

TEST(SyncAlbumRecordJson, ATextIsTheOlderFormAndOtherValuesDoNotRead) {
  // 08:00 at +01:00 is 07:00 UTC, which is 1772348400 seconds. The older form carries a time only,
  // so the signature stays empty. A text that is no time still gives a record, dated now, as does
  // an empty object; a number gives no record.
  const auto legacy = SyncAlbumRecord::fromStored(SyncJson("2026-03-01T08:00:00.000+01:00"), kNow);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->updatedAt, SyncTime(1'772'348'400'000'000us));
  EXPECT_EQ(legacy->signature, "");
  EXPECT_EQ(SyncAlbumRecord::fromStored(SyncJson("junk"), kNow)->updatedAt, kNow);
  EXPECT_EQ(SyncAlbumRecord::fromStored(SyncJson(4), kNow), std::nullopt);
  EXPECT_EQ(SyncAlbumRecord::fromStored(SyncJson::object(), kNow)->updatedAt, kNow);
}

// The last two parts must be exactly "true" or "false", and everything before them is the title,
// bars included: "a|b|true|true" splits into "a|b", true and true. An empty title is valid as long
// as its bar is there, so "|true|false" reads but "Trips|true" does not.
TEST(SyncAlbumRecordJson, SignatureFieldsTakeTheFlagsFromTheEnd) {
  struct Case {
    std::string signature;
    std::optional<SyncAlbumRecord::Fields> fields;
  };
  const std::vector<Case> cases{
      {"Trips|true|false", SyncAlbumRecord::Fields{"Trips", true, false}},
      {"Holidays | 2024|false|true", SyncAlbumRecord::Fields{"Holidays | 2024", false, true}},
      {"a|b|true|true", SyncAlbumRecord::Fields{"a|b", true, true}},
      {"||true|false", SyncAlbumRecord::Fields{"|", true, false}},
      {"|true|false", SyncAlbumRecord::Fields{"", true, false}},
      {"Trips|true", std::nullopt},
      {"Trips|yes|false", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SyncAlbumRecord record;
    record.signature = c.signature;
    EXPECT_EQ(record.fields(), c.fields) << c.signature;
    if (c.fields) EXPECT_EQ(record.isPinned(), c.fields->isPinned) << c.signature;
  }
  SyncAlbumManifestItem row;
  // A title ending in "|true" looks like a flag. The signature becomes "a|true|false|true", and
  // only reading from the end finds false for isPinned; taking the part after the first bar would
  // give true.
  row.title = "a|true";
  row.isPinned = false;
  row.isFavorite = true;
  SyncAlbumRecord record;
  record.signature = SyncAlbumRecord::signatureForManifestItem(row);
  EXPECT_EQ(record.signature, "a|true|false|true");
  EXPECT_EQ(record.isPinned(), false);
}

// ---- Owed work, excluded rows, location records -------------------------------------

TEST(SyncOwedRecordsJson, AnUnreadableItemDropsTheRecordAndDefaultsFillTheRest) {
  const SyncJson item = SyncJson::parse(fixtureText("sync_media_manifest_item.json"));
  SyncJson owed = SyncJson::object();
  owed["item"] = item;
  // The item is the only key this record needs. The rest fall back to a missing kind, no attempts
  // and no earliest time.
  const auto read = OwedDownload::fromStored(owed, kNow);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kind, OwedKind::missing);
  EXPECT_EQ(read->attempts, 0);
  EXPECT_EQ(read->notBefore, std::nullopt);
  // The unset notBefore leaves no key, and item, kind and attempts must come in this order since
  // the texts are compared.
  EXPECT_EQ(read->toJson().dump(), SyncJson({{"item", item}, {"kind", "missing"}, {"attempts", 0}}).dump());

  SyncJson broken = owed;
  // A fractional size breaks the strict reader of the nested item. The outer readers do not pass
  // that failure on as an exception; they answer with no record.
  broken["item"]["sizeBytes"] = 2.5;
  EXPECT_EQ(OwedDownload::fromStored(broken, kNow), std::nullopt);
  EXPECT_EQ(OwedDeletion::fromStored(broken, kNow), std::nullopt);
  EXPECT_EQ(DirectDownload::fromStored(broken, kNow), std::nullopt);
  EXPECT_EQ(OwedDownload::fromStored(SyncJson("x"), kNow), std::nullopt);
  // The record's own fields are read leniently, unlike its item: an unknown kind and a count
  // stored as text go back to their defaults and the record is kept.
  SyncJson odd = owed;
  odd["kind"] = "weird";
  odd["attempts"] = "3";
  EXPECT_EQ(OwedDownload::fromStored(odd, kNow)->kind, OwedKind::missing);
  EXPECT_EQ(OwedDownload::fromStored(odd, kNow)->attempts, 0);
}

// A bare text is taken as the album id with hiddenAlbum as the reason, and the same reason stands
// in for a name the reader does not know.
TEST(ExcludedRowJson, OlderFormsAndReasonNames) {
  const auto legacy = ExcludedRow::fromStored(SyncJson("album-7"), kNow);
  EXPECT_EQ(legacy, (ExcludedRow{"album-7", ExcludedReason::hiddenAlbum, std::nullopt}));
  const auto unknown = ExcludedRow::fromStored(SyncJson::parse(R"({"albumId": "a", "reason": "gone"})"), kNow);
  EXPECT_EQ(unknown, (ExcludedRow{"a", ExcludedReason::hiddenAlbum, std::nullopt}));
  // A name the reader did not know would come back as hiddenAlbum and fail the comparison for the
  // other four. The list is written by hand, so a new reason is tested only once it is added here.
  for (const auto reason : {ExcludedReason::unsafeId, ExcludedReason::noAlbum, ExcludedReason::hiddenAlbum,
                            ExcludedReason::albumMissing, ExcludedReason::unlistableName}) {
    const ExcludedRow row{"a", reason, std::nullopt};
    EXPECT_EQ(ExcludedRow::fromStored(row.toJson(), kNow), row) << excludedReasonName(reason);
  }
  // Here the bad item costs only itself. The owed records above are dropped whole in the same
  // situation.
  const auto badItem =
      ExcludedRow::fromStored(SyncJson::parse(R"({"albumId": "a", "item": {"clientMediaId": 1}})"), kNow);
  EXPECT_EQ(badItem.item, std::nullopt) << "an unreadable item gives a row without item";
}

TEST(LocationRecordsJson, ACheckNeedsStampChecksumAndIntegerSize) {
  // Each text breaks one requirement and keeps the others: no stamp, an unreadable stamp, an empty
  // checksum, a fractional size, no size.
  const std::vector<const char*> dropped{
      R"({"checksum": "c", "size": 1})",
      R"({"stamp": "bad", "checksum": "c", "size": 1})",
      R"({"stamp": "2025-11-02T10:15:30Z", "checksum": "", "size": 1})",
      R"({"stamp": "2025-11-02T10:15:30Z", "checksum": "c", "size": 1.5})",
      R"({"stamp": "2025-11-02T10:15:30Z", "checksum": "c"})",
  };
  for (const char* text : dropped) EXPECT_EQ(LocationCheck::fromStored(SyncJson::parse(text)), std::nullopt) << text;
  // A repairing value that is not a boolean does not spoil the check; it reads as false, and false
  // is not written. The stamp gains its milliseconds on the way out.
  const auto check = LocationCheck::fromStored(
      SyncJson::parse(R"({"stamp": "2025-11-02T10:15:30Z", "checksum": "c", "size": 1, "repairing": "yes"})"));
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->repairing);
  EXPECT_EQ(check->toJson().dump(), R"({"stamp":"2025-11-02T10:15:30.000Z","checksum":"c","size":1})");

  // A started value of true does not survive the read, so only done is written. An array in place
  // of an object gives an empty state, not an error.
  EXPECT_EQ(LocationBackfill::fromStored(SyncJson::parse(R"({"done": true, "started": true})")).toJson().dump(),
            R"({"done":true})");
  EXPECT_TRUE(LocationBackfill::fromStored(SyncJson::parse("[1]")).isEmpty());
}

// ---- Camera album and reconcile ---------------------------------------------------------

TEST(CameraAlbumStateJson, AnEmptyAnswerIsWrittenAndUnsafeIdsReadAsNone) {
  // An empty answer differs from no answer: it makes the state non-empty, gets a key of its own
  // and comes back from storage. Code that tests the text for emptiness instead of testing for a
  // value would lose it. withoutQuestion() removes the answer as well.
  CameraAlbumState onlyAnswer;
  onlyAnswer.answer = "";
  EXPECT_FALSE(onlyAnswer.isEmpty());
  EXPECT_EQ(onlyAnswer.toJson().dump(), R"({"answer":""})");
  EXPECT_EQ(CameraAlbumState::fromStored(onlyAnswer.toJson()), onlyAnswer);
  EXPECT_TRUE(onlyAnswer.withoutQuestion().isEmpty());

  // Ids holding a slash or a space are refused. In the list each entry is judged alone, so "bad
  // id" and the number 3 drop out while "a-1" and "a-2" stay in order and keep the question open.
  const auto read = CameraAlbumState::fromStored(SyncJson::parse(
      R"({"known": 1, "markedId": "a/b", "question": ["a-1", "bad id", 3, "a-2"], "answer": "x y", "asked": true})"));
  EXPECT_FALSE(read.known) << "true only when stored as true";
  EXPECT_EQ(read.markedId, std::nullopt);
  EXPECT_EQ(read.questionIds, (std::vector<std::string>{"a-1", "a-2"}));
  EXPECT_EQ(read.answer, std::nullopt);
  EXPECT_TRUE(read.questionOpen());
  const auto closed = read.withoutQuestion();
  EXPECT_FALSE(closed.questionOpen());
  EXPECT_FALSE(closed.asked);
}

// When a value and its clear flag arrive together the field ends up empty, and "a-2" is lost. The
// flag touches its own field only, so wantedId is still taken.
TEST(CameraAlbumStateJson, AClearFlagWinsOverAGivenValue) {
  CameraAlbumState state;
  state.markedId = "a-1";
  const auto copy = state.copyWith({.markedId = "a-2", .wantedId = "a-3", .clearMarked = true});
  EXPECT_EQ(copy.markedId, std::nullopt);
  EXPECT_EQ(copy.wantedId, "a-3");
}

// The counters and the active flag are written even at their defaults once the state is stored.
// Reading is lenient: "no" is not a boolean and 2.5 is not an integer, so neither makes the state
// differ from an empty one.
TEST(ReconcileStateJson, WhatTheEmptyAndTheUncleanStatesWrite) {
  EXPECT_TRUE(ReconcileState{}.isEmpty());
  ReconcileState unclean;
  unclean.clean = false;
  EXPECT_EQ(unclean.toJson().dump(), R"({"active":false,"pages":0,"streak":0,"clean":false})");
  EXPECT_EQ(ReconcileState::fromStored(unclean.toJson()), unclean);
  EXPECT_TRUE(ReconcileState::fromStored(SyncJson("x")).isEmpty());
  EXPECT_TRUE(ReconcileState::fromStored(SyncJson::parse(R"({"clean": "no", "pages": 2.5})")).isEmpty());

  ReconcileState digests;
  digests.serverDigest = "s";
  digests.deviceDigest = "d";
  // One flag empties both digests, which were all that kept this state from being empty.
  EXPECT_TRUE(digests.copyWith({.clearDigests = true}).isEmpty());
}

// A start time up to 300 seconds ahead of now is accepted, that value included; at 301 seconds it
// is ignored.
TEST(ReconcileStateJson, TimesFarAheadOfNowCountAsNever) {
  ReconcileState state;
  state.startedAt = kNow + 300s;
  EXPECT_EQ(state.startedAsOf(kNow), kNow + 300s);
  state.startedAt = kNow + 301s;
  EXPECT_EQ(state.startedAsOf(kNow), std::nullopt);
  // startedAt is still 301 seconds ahead here. It has to be discarded before the two times are
  // compared, or it would win as the later one.
  state.verifiedAt = kNow - 10s;
  EXPECT_EQ(state.lastCheckedAsOf(kNow), kNow - 10s) << "only the verified time counts";
  state.startedAt = kNow - 5s;
  EXPECT_EQ(state.lastCheckedAsOf(kNow), kNow - 5s) << "the later of the two";
  EXPECT_EQ(ReconcileState{}.lastCheckedAsOf(kNow), std::nullopt);
}

}  // namespace
}  // namespace lumarex
