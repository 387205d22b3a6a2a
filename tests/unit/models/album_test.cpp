/*
 * Fixes the stored form of albums, their automatic covers and the values derived from seeds. A map
 * goes through Album::fromJson, which fills gaps from defaults and the current time passed in, and
 * comes back through toJson. encodeAlbumList and decodeAlbumList do the same for lists and refuse
 * the whole list for one bad record. Text that isn't UTF-8 raises AlbumTextError on writing, and a
 * value of the wrong kind raises RecordTypeError on reading. The fixture's time zone is state of
 * the whole process and must be set before a local time is computed.
 */
#include "models/album.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_item.hpp"
#include "models/album_placeholders.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

using nlohmann::json;
using Moment = localtime::Moment;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Calendar fields in a fixed zone with summer time, so local texts are known.
class AlbumTest : public ::testing::Test {
 protected:
  // tzset makes the C library take up the new zone. now_ is computed after it, since local()
  // depends on the zone in force.
  void SetUp() override {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    now_ = local(2025, 1, 2, 3, 4, 5);
  }
  // The environment outlives the fixture, so the zone is removed again for tests that follow in
  // the same process.
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  static Moment local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return localtime::fromLocal({y, mo, d, h, mi, s, us});
  }
  static Moment utc(std::int64_t ms) { return Moment(milliseconds(ms)); }
  Moment now_;
};

std::vector<std::string> keysOf(const nlohmann::ordered_json& map) {
  std::vector<std::string> keys;
  for (auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

// The keys toJson writes for an album, in order; unset values are written as null. deviceFolder is
// left out of the list, because it comes last when set and doesn't appear at all otherwise.
const std::vector<std::string> kAlwaysWritten{
    "id",          "title",        "description",  "itemCount",        "imageCount",
    "videoCount",  "createdAt",    "updatedAt",    "accentColor",      "aspectRatio",
    "shared",      "sharedRole",   "canEditMedia", "canManageShare",   "directoryPath",
    "storageType", "storageBytes", "previewPath",  "customCoverPath",  "autoCover",
    "isPinned",    "isFavorite",   "pinnedAt",     "createdByLumarex", "metadataUpdatedAt"};

TEST_F(AlbumTest, AMapWithOnlyIdAndTitleReadsAsTheDefaultsAndWritesEveryKeyButTheDeviceFolder) {
  const Album album = Album::fromJson(json{{"id", "a1"}, {"title", "Trip"}}, now_);
  EXPECT_EQ(album.id, "a1");
  EXPECT_EQ(album.title, "Trip");
  EXPECT_EQ(album.description, "");
  EXPECT_EQ(album.itemCount + album.imageCount + album.videoCount + album.storageBytes, 0);
  EXPECT_EQ(album.createdAt, RecordTime::local(now_));
  EXPECT_EQ(album.updatedAt, RecordTime::local(now_));
  EXPECT_EQ(album.accentColor, 0xFF2E6AF2u);
  EXPECT_EQ(album.aspectRatio, 1.0);
  EXPECT_FALSE(album.shared);
  EXPECT_FALSE(album.sharedRole);
  EXPECT_TRUE(album.canEditMedia);
  EXPECT_TRUE(album.canManageShare);
  EXPECT_FALSE(album.directoryPath);
  EXPECT_EQ(album.storageType, AlbumStorageType::managed);
  EXPECT_FALSE(album.previewPath || album.customCoverPath || album.autoCover || album.pinnedAt);
  EXPECT_FALSE(album.isPinned || album.isFavorite || album.createdByLumarex);
  EXPECT_FALSE(album.metadataUpdatedAt);
  EXPECT_FALSE(album.deviceFolder);

  const auto written = album.toJson();
  EXPECT_EQ(keysOf(written), kAlwaysWritten);
  EXPECT_EQ(written["createdAt"], "2025-01-02T03:04:05.000");
  EXPECT_EQ(written["accentColor"], 0xFF2E6AF2u);
  EXPECT_EQ(written["sharedRole"], nullptr);
  EXPECT_EQ(written["storageType"], "managed");
  EXPECT_EQ(written["metadataUpdatedAt"], nullptr);
}

TEST_F(AlbumTest, AMissingCreationTimeIsTheUpdateTime) {
  // createdAt falls back to updatedAt, and that to now_. Only updatedAt is given here, so both
  // times equal it.
  const Album album =
      Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"updatedAt", "2024-05-06T07:08:09.123Z"}}, now_);
  EXPECT_EQ(album.createdAt, RecordTime::inUtc(utc(1714979289123)));
  EXPECT_EQ(album.updatedAt, album.createdAt);
  // An unparsable text counts as missing.
  const Album garbled = Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"updatedAt", "soon"}}, now_);
  EXPECT_EQ(garbled.createdAt, RecordTime::local(now_));
}

TEST_F(AlbumTest, TimesKeepTheirZoneAndTheMetadataTimeIsUtc) {
  const Album album = Album::fromJson(json{{"id", "a"},
                                           {"title", "t"},
                                           {"createdAt", "2024-05-06T07:08:09.123456"},
                                           {"updatedAt", "2024-05-06T07:08:09.123Z"},
                                           {"pinnedAt", "2024-01-01T12:00:00+01:00"},
                                           {"metadataUpdatedAt", "2024-07-01T14:00:00.5+02:00"}},
                                      now_);
  EXPECT_EQ(album.createdAt, RecordTime::local(local(2024, 5, 6, 7, 8, 9, 123456)));
  // 14:00:00.5 at +02:00 is 12:00:00.5 in UTC, 1719835200500 ms. The result is a plain moment with
  // no zone of its own, so it is compared without RecordTime.
  EXPECT_EQ(album.metadataUpdatedAt, utc(1719835200500));
  const auto written = album.toJson();
  // Text without a zone comes back local and without a mark, to the microsecond. Text with an
  // offset comes back in UTC: 12:00 at +01:00 is written as 11:00Z.
  EXPECT_EQ(written["createdAt"], "2024-05-06T07:08:09.123456");
  EXPECT_EQ(written["updatedAt"], "2024-05-06T07:08:09.123Z");
  EXPECT_EQ(written["pinnedAt"], "2024-01-01T11:00:00.000Z");
  EXPECT_EQ(written["metadataUpdatedAt"], "2024-07-01T12:00:00.500Z");
}

TEST_F(AlbumTest, NamesAreComparedExactly) {
  // Case matters, and null or an unknown word falls back to managed. Roles below fall back to no
  // role at all, so an unknown role isn't taken for a real one.
  const std::pair<json, AlbumStorageType> storage[] = {
      {"linked", AlbumStorageType::linked},  {"managed", AlbumStorageType::managed},
      {"LINKED", AlbumStorageType::managed}, {"Linked", AlbumStorageType::managed},
      {"other", AlbumStorageType::managed},  {nullptr, AlbumStorageType::managed},
  };
  for (const auto& [stored, expected] : storage) {
    EXPECT_EQ(Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"storageType", stored}}, now_).storageType, expected)
        << stored.dump();
  }
  const std::pair<json, std::optional<AlbumShareRole>> roles[] = {
      {"owner", AlbumShareRole::owner},
      {"collaborator", AlbumShareRole::collaborator},
      {"viewer", AlbumShareRole::viewer},
      {"Viewer", std::nullopt},
      {"admin", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& [stored, expected] : roles) {
    EXPECT_EQ(Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"sharedRole", stored}}, now_).sharedRole, expected)
        << stored.dump();
  }
  EXPECT_EQ(toString(AlbumStorageType::linked), "AlbumStorageType.linked");
  EXPECT_EQ(toString(AlbumShareRole::collaborator), "AlbumShareRole.collaborator");
}

TEST_F(AlbumTest, OnlyTheExactCameraDeviceFolderIsKept) {
  // Unlike a wrong kind under other keys, a number here is dropped without an error. Since a
  // dropped folder isn't written either, it is gone from the record after the next save.
  const std::pair<json, bool> cases[] = {
      {"camera", true}, {"Camera", false}, {"CAMERA", false}, {"phone", false}, {1, false}, {nullptr, false},
  };
  for (const auto& [stored, kept] : cases) {
    const Album album = Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"deviceFolder", stored}}, now_);
    EXPECT_EQ(album.deviceFolder.has_value(), kept) << stored.dump();
    const auto written = album.toJson();
    EXPECT_EQ(written.contains("deviceFolder"), kept) << stored.dump();
    // It is appended after the fixed keys, so records without it keep their text.
    if (kept) EXPECT_EQ(keysOf(written).back(), "deviceFolder");
  }
}

TEST_F(AlbumTest, CopyWithReplacesWhatIsGivenAndClearFlagsWin) {
  Album album = Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"description", "d"}}, now_);
  album.previewPath = "/p/old.jpg";
  album.customCoverPath = "/p/custom.jpg";
  album.autoCover = AlbumAutoCover{"x.jpg"};
  album.pinnedAt = RecordTime::local(now_);
  album.sharedRole = AlbumShareRole::viewer;
  album.deviceFolder = "camera";

  const Album same = album.copyWith({});
  EXPECT_EQ(same.toJson(), album.toJson());

  const Album changed = album.copyWith({.id = "b", .previewPath = "/p/new.jpg", .title = "u", .videoCount = 4});
  EXPECT_EQ(changed.id, "b");
  EXPECT_EQ(changed.title, "u");
  EXPECT_EQ(changed.previewPath, "/p/new.jpg");
  EXPECT_EQ(changed.videoCount, 4);
  EXPECT_EQ(changed.description, "d");
  EXPECT_EQ(changed.createdAt, album.createdAt);

  // Pairs a change set with a check on the copy. Lambdas without captures convert to the plain
  // function pointer.
  struct Clear {
    const char* name;
    AlbumChanges changes;
    bool (*cleared)(const Album&);
  };
  // Each row gives a new value and the clear flag together. The album already holds a value for
  // each, so an empty field proves that the flag beats both the old value and the new one.
  const Clear clears[] = {
      {"previewPath",
       {.previewPath = "/p/new.jpg", .clearPreviewPath = true},
       [](const Album& a) { return !a.previewPath; }},
      {"customCoverPath",
       {.customCoverPath = "/c.jpg", .clearCustomCoverPath = true},
       [](const Album& a) { return !a.customCoverPath; }},
      {"autoCover",
       {.autoCover = AlbumAutoCover{"y.jpg"}, .clearAutoCover = true},
       [](const Album& a) { return !a.autoCover; }},
      {"pinnedAt",
       {.pinnedAt = RecordTime::inUtc(now_), .clearPinnedAt = true},
       [](const Album& a) { return !a.pinnedAt; }},
      {"sharedRole",
       {.sharedRole = AlbumShareRole::owner, .clearSharedRole = true},
       [](const Album& a) { return !a.sharedRole; }},
      {"deviceFolder",
       {.deviceFolder = "camera", .clearDeviceFolder = true},
       [](const Album& a) { return !a.deviceFolder; }},
  };
  for (const auto& c : clears) EXPECT_TRUE(c.cleared(album.copyWith(c.changes))) << c.name;
  EXPECT_EQ(album.previewPath, "/p/old.jpg") << "the original is untouched";
}

TEST_F(AlbumTest, ItemIdsNameTheirAlbumBeforeTheFirstSeparator) {
  // The cut is at the first double colon, and an empty album id counts as none. "a:::b" gives a,
  // since the first pair starts at index 1; "a:b" holds no pair.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a::b::c", "a"},        {"al::x.jpg", "al"}, {"::x", std::nullopt}, {"::", std::nullopt},
      {"plain", std::nullopt}, {"", std::nullopt},  {"a:b", std::nullopt}, {"a:::b", "a"},
  };
  for (const auto& [id, album] : cases) EXPECT_EQ(albumIdForItemId(id), album) << id;
}

// Moves the fields away from their defaults and picks awkward values: quotes and non-ASCII text in
// the title, a line break in the description, the largest size, odd microseconds.
Album fullAlbum(Moment at) {
  Album album;
  album.id = "4b0c5a52-1f6e-4f36-9f1f-0b7f3a1c2d3e";
  album.title = "Sommer \xC3\xBC ✓ \"quoted\"";
  album.description = "line\nbreak";
  album.itemCount = 12;
  album.imageCount = 10;
  album.videoCount = 2;
  album.createdAt = RecordTime::local(at);
  album.updatedAt = RecordTime::inUtc(at + microseconds(456));
  album.accentColor = 0x80FFFFFF;
  // Gives 0.30000000000000004, which needs 17 digits to read back to the same double.
  album.aspectRatio = 0.1 + 0.2;
  album.shared = true;
  album.sharedRole = AlbumShareRole::collaborator;
  album.canEditMedia = false;
  album.canManageShare = false;
  album.directoryPath = "/home/u/Pictures/Lumarex/Sommer";
  album.storageType = AlbumStorageType::linked;
  album.storageBytes = std::numeric_limits<std::int64_t>::max();
  album.previewPath = "/home/u/Pictures/Lumarex/Sommer/a.jpg";
  album.customCoverPath = "/home/u/b.png";
  album.autoCover = AlbumAutoCover{"sub/a.jpg", -5, AlbumMediaSortField::name, SortDirection::ascending, 7, 3};
  album.isPinned = true;
  album.isFavorite = true;
  album.pinnedAt = RecordTime::inUtc(at);
  album.createdByLumarex = true;
  album.metadataUpdatedAt = at + microseconds(1);
  album.deviceFolder = "camera";
  return album;
}

TEST_F(AlbumTest, EveryRecordReadsBackToTheSameText) {
  // Berlin sets its clocks back from 03:00 to 02:00 that night, so 02:30 names two moments. Text
  // without a zone can't tell which one was meant; the test asks only that it is written the same
  // way again.
  const Moment at = local(2024, 10, 27, 2, 30, 0, 250000);  // in the hour that occurs twice
  std::vector<Album> albums;
  albums.push_back(Album::fromJson(json{{"id", "a"}, {"title", ""}}, now_));
  albums.push_back(fullAlbum(at));
  // Every optional part on its own, and values at the edges of their kinds.
  const std::vector<AlbumChanges> variants = {
      {.autoCover = AlbumAutoCover{"c.jpg"}},
      {.pinnedAt = RecordTime::local(at)},
      {.updatedAt = RecordTime::local(Moment(milliseconds(-1)))},
      {.updatedAt = RecordTime::inUtc(Moment(milliseconds(localtime::kMaxTimeMs)))},
      {.updatedAt = RecordTime::inUtc(Moment(milliseconds(-localtime::kMaxTimeMs)))},
      {.updatedAt = RecordTime::local(local(12345, 6, 7, 8, 9, 10))},
      {.updatedAt = RecordTime::local(local(-42, 1, 1))},
      {.metadataUpdatedAt = Moment(microseconds(-1))},
      {.aspectRatio = 1e300},
      {.aspectRatio = std::numeric_limits<double>::denorm_min()},
      {.aspectRatio = std::nan("")},
      {.aspectRatio = -std::numeric_limits<double>::infinity()},
      {.itemCount = -1, .storageBytes = std::numeric_limits<std::int64_t>::min()},
      {.accentColor = 0},
      {.accentColor = 0xFFFFFFFF},
  };
  // Each variant changes one or two parts of the minimal album, so a failure points at the value.
  // They cover times before the epoch and at both ends of the range, years of five digits and
  // below zero, and numbers that JSON can't hold, such as NaN.
  for (const auto& changes : variants) albums.push_back(albums[0].copyWith(changes));
  albums.push_back(fullAlbum(at).copyWith({.clearAutoCover = true, .clearDeviceFolder = true, .clearPinnedAt = true}));

  for (std::size_t i = 0; i < albums.size(); ++i) {
    const std::string text = albums[i].toJson().dump();
    const Album read = Album::fromJson(json::parse(text), now_);
    // Comparing texts instead of albums also works for NaN, which isn't equal to itself, and for
    // the local hour that occurs twice.
    EXPECT_EQ(read.toJson().dump(), text) << "album " << i;
  }
  const std::string list = encodeAlbumList(albums);
  EXPECT_EQ(encodeAlbumList(decodeAlbumList(json::parse(list), now_)), list);
  EXPECT_EQ(encodeAlbumList({}), "[]");
}

TEST_F(AlbumTest, TheEncodedListIsFixedText) {
  Album album = Album::fromJson(json{{"id", "a"}, {"title", "T"}}, now_);
  album = album.copyWith({.aspectRatio = 0.78, .updatedAt = RecordTime::inUtc(utc(1714979289123))});
  // The colour is written as a decimal number: 4281232114 is 0xFF2E6AF2. createdAt fell back to
  // now_ and stays local, while the given updatedAt is UTC and ends in Z.
  EXPECT_EQ(encodeAlbumList({album}),
            R"([{"id":"a","title":"T","description":"","itemCount":0,"imageCount":0,"videoCount":0,)"
            R"("createdAt":"2025-01-02T03:04:05.000","updatedAt":"2024-05-06T07:08:09.123Z","accentColor":4281232114,)"
            R"("aspectRatio":0.78,"shared":false,"sharedRole":null,"canEditMedia":true,"canManageShare":true,)"
            R"("directoryPath":null,"storageType":"managed","storageBytes":0,"previewPath":null,)"
            R"("customCoverPath":null,"autoCover":null,"isPinned":false,"isFavorite":false,"pinnedAt":null,)"
            R"("createdByLumarex":false,"metadataUpdatedAt":null}])");
}

TEST_F(AlbumTest, TextsThatAreNotUtf8AreRefusedBeforeTheStore) {
  // The bytes FF and FE never occur in UTF-8.
  const std::string bad = "Ferien \xFF\xFE";
  struct Case {
    const char* key;
    AlbumChanges changes;
  };
  // Each row spoils one text of a good album. The path inside the automatic cover is among them
  // and is reported under the key autoCover.
  const Case cases[] = {
      {"id", {.id = bad}},
      {"title", {.title = bad}},
      {"directoryPath", {.directoryPath = "/p/" + bad}},
      {"previewPath", {.previewPath = "/p/" + bad + ".jpg"}},
      {"customCoverPath", {.customCoverPath = bad}},
      {"autoCover", {.autoCover = AlbumAutoCover{bad}}},
      {"deviceFolder", {.deviceFolder = bad}},
  };
  const Album good = fullAlbum(now_);
  for (const auto& c : cases) {
    const Album album = good.copyWith(c.changes);
    EXPECT_EQ(album.invalidTextKey(), std::optional<std::string_view>(c.key)) << c.key;
    try {
      (void)album.toJson();
      ADD_FAILURE() << c.key << " was written";
    } catch (const AlbumTextError& error) {
      EXPECT_EQ(error.key(), c.key);
      EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
    }
    // One bad album fails the whole list, so no partial list is returned to be stored.
    EXPECT_THROW(encodeAlbumList({good, album}), AlbumTextError) << c.key;
  }
  Album described = good;
  described.description = bad;
  EXPECT_EQ(described.invalidTextKey(), std::optional<std::string_view>("description"));
  EXPECT_EQ(good.invalidTextKey(), std::nullopt);
}

TEST_F(AlbumTest, AWronglyTypedValueFailsTheListReadNamingRecordAndKey) {
  // One key has the wrong kind in each row. Null is an error for the required title, while
  // sharedRole and storageType take it without complaint, as the test of names shows.
  const std::pair<const char*, json> cases[] = {
      {"id", 7},
      {"title", nullptr},
      {"description", 1},
      {"itemCount", "3"},
      {"createdAt", 5},
      {"accentColor", "blue"},
      {"aspectRatio", true},
      {"shared", "yes"},
      {"sharedRole", 1},
      {"canEditMedia", 0},
      {"directoryPath", 1.5},
      {"storageType", false},
      {"previewPath", json::array()},
      {"isPinned", "true"},
      {"pinnedAt", json::object()},
      {"metadataUpdatedAt", 1},
  };
  for (const auto& [key, value] : cases) {
    json good = {{"id", "a"}, {"title", "t"}};
    json bad = good;
    bad[key] = value;
    try {
      decodeAlbumList(json::array({good, good, bad}), now_);
      ADD_FAILURE() << key << " = " << value.dump() << " was read";
    } catch (const RecordTypeError& error) {
      const std::string what = error.what();
      // Records are counted from 0, so the bad one, third in the list, is record 2.
      EXPECT_NE(what.find("record 2"), std::string::npos) << what;
      // The key is looked for with its quotes, so a short one such as id isn't found inside some
      // other word.
      EXPECT_NE(what.find(std::string("\"") + key + "\""), std::string::npos) << what;
    }
  }
  EXPECT_THROW(decodeAlbumList(json::object(), now_), RecordTypeError);
  EXPECT_THROW(decodeAlbumList(json::array({"a"}), now_), RecordTypeError);
  EXPECT_TRUE(decodeAlbumList(json::array(), now_).empty());
  // A cover that is not a usable map is no cover, not a failure.
  EXPECT_FALSE(Album::fromJson(json{{"id", "a"}, {"title", "t"}, {"autoCover", "x"}}, now_).autoCover);
}

TEST(AlbumAutoCoverTest, ReadsLenientlyAndComparesByChoiceAndState) {
  // Without a usable path there is no cover to name, so an empty, wrongly typed or missing one
  // reads as none and doesn't throw.
  EXPECT_FALSE(AlbumAutoCover::fromJson(json{{"relativePath", ""}}));
  EXPECT_FALSE(AlbumAutoCover::fromJson(json{{"relativePath", 3}}));
  EXPECT_FALSE(AlbumAutoCover::fromJson(json{{"takenAtMs", 3}}));
  EXPECT_FALSE(AlbumAutoCover::fromJson(json::array()));
  auto cover =
      AlbumAutoCover::fromJson(json{{"relativePath", "a.jpg"}, {"sortField", "newest"}, {"sortDirection", "up"}});
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->sortField, AlbumMediaSortField::modifiedDate);
  EXPECT_EQ(cover->sortDirection, SortDirection::descending);
  // Reading replaces sort words it doesn't know: newest and up come out as modified_date and
  // descending.
  EXPECT_EQ(cover->toJson().dump(),
            R"({"relativePath":"a.jpg","takenAtMs":null,"sortField":"modified_date","sortDirection":"descending",)"
            R"("validThroughMs":null,"itemCount":0})");
  EXPECT_FALSE(cover->takenAt());

  const AlbumAutoCover a{"a.jpg", 1000, AlbumMediaSortField::dateTaken, SortDirection::ascending, 5, 2};
  AlbumAutoCover later = a;
  later.validThroughMs = 6;
  later.itemCount = 3;
  AlbumAutoCover other = a;
  other.sortDirection = SortDirection::descending;
  // later differs only in the time and count its record covers, so it is the same choice but not
  // an equal record. A changed direction makes it another choice.
  EXPECT_TRUE(a.sameChoiceAs(later));
  EXPECT_NE(a, later);
  EXPECT_FALSE(a.sameChoiceAs(other));
  EXPECT_EQ(a, *AlbumAutoCover::fromJson(json(a.toJson())));
  EXPECT_EQ(std::hash<AlbumAutoCover>{}(a), std::hash<AlbumAutoCover>{}(AlbumAutoCover(a)));
  // a is given twice and counts once; later and other are each distinct, so 3 remain. This needs
  // hash and equality to agree.
  std::unordered_set<AlbumAutoCover> set{a, later, other, a};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(a.takenAt(), Moment(milliseconds(1000)));
  EXPECT_EQ(a.toString(),
            "AlbumAutoCover(a.jpg, takenAtMs: 1000, dateTaken/ascending, validThroughMs: 5, itemCount: 2)");
  EXPECT_EQ(cover->toString(),
            "AlbumAutoCover(a.jpg, takenAtMs: null, modifiedDate/descending, validThroughMs: null, itemCount: 0)");
}

TEST(AlbumPlaceholdersTest, SeedsGiveFixedValuesInRange) {
  // These values are stored with records: they must never change.
  EXPECT_EQ(seedHash(""), 2166136261u);
  // Both values are those of 32-bit FNV-1a: with no bytes the start value 2166136261 remains, and
  // for "a" it is xored with 97 and multiplied by 16777619, keeping the low 32 bits.
  EXPECT_EQ(seedHash("a"), 0xE40C292Cu);
  for (const char* seed : {"", "a", "4b0c5a52-1f6e-4f36-9f1f-0b7f3a1c2d3e", "sub/IMG_0001.JPG", "\xFF"}) {
    const double ratio = aspectRatioForSeed(seed);
    EXPECT_GE(ratio, 0.78) << seed;
    // The hash modulo 38 gives 0 to 37 hundredths on top of 0.78, so 1.15 is the most; 1e-12
    // allows for rounding in the addition.
    EXPECT_LE(ratio, 1.15 + 1e-12) << seed;
    EXPECT_EQ(ratio, aspectRatioForSeed(seed));
    EXPECT_EQ(accentColorForSeed(seed) >> 24, 0xFFu) << seed;
  }
  EXPECT_EQ(accentColorForSeed(""), 0xFF758B3Au);  // 2166136261 % 8 == 5
  // 2166136261 % 38 is 31, so the ratio is 0.78 + 0.31 = 1.09.
  EXPECT_DOUBLE_EQ(aspectRatioForSeed(""), 0.78 + (2166136261u % 38) / 100.0);
  std::unordered_set<std::uint32_t> colors;
  // 200 fixed seeds spread over 8 colours. The hash isn't random, so the outcome is the same on
  // each run.
  for (int i = 0; i < 200; ++i) colors.insert(accentColorForSeed("album-" + std::to_string(i)));
  EXPECT_EQ(colors.size(), 8u) << "every colour is in use";
}

}  // namespace
}  // namespace lumarex
