/*
 * Pins down how a media item turns into a JSON map and back. toJson writes fixed keys in a fixed
 * order with times as whole milliseconds. fromJson has three outcomes: an item, no item when a
 * required value is missing, null or an unreadable time, and a RecordTypeError when a value other
 * than a time is of the wrong kind. The tests work from two builders, the smallest readable map
 * and an item with its fields filled in, and vary single values. Tags and the favourite mark
 * aren't stored, so they are compared apart from the map.
 */
#include "models/album_media_item.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "core/local_time.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

using nlohmann::json;
using Moment = localtime::Moment;
using std::chrono::microseconds;
using std::chrono::milliseconds;

Moment atMs(std::int64_t ms) {
  return Moment(milliseconds(ms));
}

json minimalMap() {
  return {{"id", "al::a/b.jpg"}, {"albumId", "al"}, {"path", "/lib/al/a/b.jpg"}, {"modifiedAt", 1714979289123}};
}

AlbumMediaItem fullItem() {
  AlbumMediaItem item;
  item.id = "al::sub/clip.mp4";
  item.albumId = "al";
  item.path = "/lib/al/sub/clip.mp4";
  item.relativePath = "sub/clip.mp4";
  item.fileName = "clip.mp4";
  item.type = AlbumMediaType::video;
  item.sizeBytes = 5'000'000'000;
  // The 456 microseconds are there to be lost in writing; the size of 5'000'000'000 above doesn't
  // fit 32 bits.
  item.modifiedAt = atMs(1714979289123) + microseconds(456);
  item.takenAt = atMs(1600000000000);
  item.aspectRatio = 0.75;
  item.tags = {"beach"};
  item.isFavorite = true;
  return item;
}

TEST(AlbumMediaItemTest, WritesItsKeysInOrderWithTimesAsWholeMilliseconds) {
  auto written = fullItem().toJson();
  std::vector<std::string> keys;
  for (auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "albumId", "path", "relativePath", "fileName", "type", "sizeBytes",
                                            "modifiedAt", "takenAt", "aspectRatio"}));
  EXPECT_EQ(written["type"], "video");
  EXPECT_EQ(written["sizeBytes"], 5'000'000'000);
  EXPECT_EQ(written["modifiedAt"], 1714979289123) << "microseconds are dropped";
  EXPECT_EQ(written["takenAt"], 1600000000000);
  EXPECT_EQ(written["aspectRatio"], 0.75);
}

TEST(AlbumMediaItemTest, ReadsBackWhatItWroteExceptTheUnstoredMarks) {
  // The copy into plain json sorts the keys, so reading can't lean on the order they were written
  // in.
  auto read = AlbumMediaItem::fromJson(json(fullItem().toJson()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, "al::sub/clip.mp4");
  EXPECT_EQ(read->albumId, "al");
  EXPECT_EQ(read->path, "/lib/al/sub/clip.mp4");
  EXPECT_EQ(read->relativePath, "sub/clip.mp4");
  EXPECT_EQ(read->fileName, "clip.mp4");
  EXPECT_EQ(read->type, AlbumMediaType::video);
  EXPECT_EQ(read->sizeBytes, 5'000'000'000);
  EXPECT_EQ(read->modifiedAt, atMs(1714979289123));
  EXPECT_EQ(read->takenAt, atMs(1600000000000));
  EXPECT_EQ(read->aspectRatio, 0.75);
  EXPECT_TRUE(read->tags.empty());
  EXPECT_FALSE(read->isFavorite);
}

TEST(AlbumMediaItemTest, MissingOptionalKeysReadAsDefaultsAndUnknownCaptureIsNotWritten) {
  auto read = AlbumMediaItem::fromJson(minimalMap());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->relativePath, "");
  EXPECT_EQ(read->fileName, "");
  EXPECT_EQ(read->type, AlbumMediaType::image);
  EXPECT_EQ(read->sizeBytes, 0);
  EXPECT_EQ(read->modifiedAt, atMs(1714979289123));
  EXPECT_FALSE(read->takenAt);
  EXPECT_EQ(read->aspectRatio, 1.0);
  // The epoch is given for an unknown date only when the effective date is asked for. takenAt
  // itself stays empty and toJson leaves the key out, so the epoch isn't stored as if it were a
  // real date.
  EXPECT_EQ(read->effectiveTakenAt(), AlbumMediaItem::unknownCaptureDate);
  EXPECT_EQ(AlbumMediaItem::unknownCaptureDate.time_since_epoch().count(), 0);
  auto written = read->toJson();
  EXPECT_FALSE(written.contains("takenAt"));
  EXPECT_EQ(written["modifiedAt"], 1714979289123);
}

TEST(AlbumMediaItemTest, TimesReadFromMillisecondsOrIsoTextAndAreWrittenAsMilliseconds) {
  struct Case {
    json value;
    std::optional<Moment> expected;
  };
  // 250000 microseconds are the .250 of the text without a zone.
  localtime::CivilTime civil{2023, 7, 1, 12, 30, 15, 250000};
  // The readable forms of the first moment agree: 09:08:09.123 at +02:00 is 07:08:09.123 in UTC,
  // 1714979289123 ms. A fractional number is no time, and neither is a whole one past
  // 8'640'000'000'000'000 ms.
  const Case cases[] = {
      {1714979289123, atMs(1714979289123)},
      {-1500, atMs(-1500)},
      {"2024-05-06T07:08:09.123Z", atMs(1714979289123)},
      {"2024-05-06T09:08:09.123+02:00", atMs(1714979289123)},
      {"2023-07-01T12:30:15.250", localtime::fromLocal(civil)},  // no zone: local time
      {"yesterday", std::nullopt},
      {true, std::nullopt},
      {1714979289123.5, std::nullopt},
      {json::array(), std::nullopt},
      {nullptr, std::nullopt},
      {8'640'000'000'000'001, std::nullopt},  // beyond the range of times
  };
  for (const auto& c : cases) {
    json map = minimalMap();
    // A valid modification time keeps the item readable, so that takenAt alone is under test.
    map["modifiedAt"] = 0;
    map["takenAt"] = c.value;
    auto read = AlbumMediaItem::fromJson(map);
    ASSERT_TRUE(read) << c.value.dump();
    EXPECT_EQ(read->takenAt, c.expected) << c.value.dump();
    if (c.expected) {
      EXPECT_EQ(read->toJson()["takenAt"], std::chrono::floor<milliseconds>(*c.expected).time_since_epoch().count());
    }
    // The same value as the modification time: readable or no item at all.
    map["modifiedAt"] = c.value;
    EXPECT_EQ(AlbumMediaItem::fromJson(map).has_value(), c.expected.has_value()) << c.value.dump();
  }
}

TEST(AlbumMediaItemTest, TimesBeforeTheEpochRoundDown) {
  AlbumMediaItem item = *AlbumMediaItem::fromJson(minimalMap());
  item.modifiedAt = Moment(microseconds(-1));
  // -1 microsecond lies in the millisecond from -1 to 0 and floors to -1; cutting toward zero
  // would give 0. For 1999 microseconds both ways give 1.
  EXPECT_EQ(item.toJson()["modifiedAt"], -1);
  item.modifiedAt = Moment(microseconds(1999));
  EXPECT_EQ(item.toJson()["modifiedAt"], 1);
}

TEST(AlbumMediaItemTest, MapsWithoutTheRequiredValuesGiveNoItem) {
  for (const char* key : {"id", "albumId", "path", "modifiedAt"}) {
    json missing = minimalMap();
    missing.erase(key);
    EXPECT_FALSE(AlbumMediaItem::fromJson(missing)) << key;
    json null = minimalMap();
    // Null counts as missing for the required keys, and neither case throws.
    null[key] = nullptr;
    EXPECT_FALSE(AlbumMediaItem::fromJson(null)) << key;
  }
  EXPECT_FALSE(AlbumMediaItem::fromJson(json::array({minimalMap()})));
  EXPECT_FALSE(AlbumMediaItem::fromJson("al::a.jpg"));
}

TEST(AlbumMediaItemTest, ValuesOfTheWrongKindFailTheRead) {
  const std::pair<const char*, json> cases[] = {
      {"id", 7},   {"albumId", false},  {"path", json::array({"/a"})}, {"relativePath", 1},    {"fileName", 2.5},
      {"type", 1}, {"sizeBytes", "12"}, {"aspectRatio", "wide"},       {"id", json::object()},
  };
  for (const auto& [key, value] : cases) {
    json map = minimalMap();
    map[key] = value;
    // Unlike a missing value, one of the wrong kind is an error, for required and optional keys
    // alike.
    EXPECT_THROW(AlbumMediaItem::fromJson(map), RecordTypeError) << key << " = " << value.dump();
  }
}

TEST(AlbumMediaItemTest, OnlyVideoReadsAsVideo) {
  // The match is exact; other words and null read as an image. A number here would throw, as the
  // table of wrong kinds has it.
  const std::pair<json, AlbumMediaType> cases[] = {
      {"video", AlbumMediaType::video}, {"image", AlbumMediaType::image}, {"VIDEO", AlbumMediaType::image},
      {"clip", AlbumMediaType::image},  {nullptr, AlbumMediaType::image},
  };
  for (const auto& [stored, expected] : cases) {
    json map = minimalMap();
    map["type"] = stored;
    EXPECT_EQ(AlbumMediaItem::fromJson(map)->type, expected) << stored.dump();
  }
  EXPECT_EQ(toString(AlbumMediaType::image), "AlbumMediaType.image");
  EXPECT_EQ(toString(AlbumMediaType::video), "AlbumMediaType.video");
}

TEST(AlbumMediaItemTest, NumbersOfEitherKindAreAccepted) {
  json map = minimalMap();
  map["sizeBytes"] = 1024.9;
  map["aspectRatio"] = 2;
  auto read = AlbumMediaItem::fromJson(map);
  // The fraction is cut off, not rounded: 1024.9 gives 1024.
  EXPECT_EQ(read->sizeBytes, 1024);
  EXPECT_EQ(read->aspectRatio, 2.0);
}

TEST(AlbumMediaItemTest, CopyWithChangesOnlyWhatItIsGiven) {
  const AlbumMediaItem item = fullItem();
  auto same = item.copyWith({});
  // toJson leaves out tags and isFavorite, so equal maps don't prove that the copy kept those two.
  EXPECT_EQ(same.toJson(), item.toJson());
  EXPECT_EQ(same.tags, item.tags);
  EXPECT_EQ(same.isFavorite, item.isFavorite);

  // Designated initialisers must follow the order in which the struct declares its fields.
  auto changed = item.copyWith({.aspectRatio = 1.5,
                                .isFavorite = false,
                                .modifiedAt = atMs(42),
                                .sizeBytes = 7,
                                .tags = std::vector<std::string>{"x", "y"}});
  EXPECT_EQ(changed.aspectRatio, 1.5);
  EXPECT_FALSE(changed.isFavorite);
  EXPECT_EQ(changed.modifiedAt, atMs(42));
  EXPECT_EQ(changed.sizeBytes, 7);
  EXPECT_EQ(changed.tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(changed.id, item.id);
  EXPECT_EQ(changed.path, item.path);
  EXPECT_EQ(changed.takenAt, item.takenAt);
  EXPECT_EQ(changed.type, item.type);
  EXPECT_EQ(item.tags, (std::vector<std::string>{"beach"})) << "the original is untouched";
  // takenAt was not given, so the effective date is still the capture time and doesn't follow the
  // new modifiedAt.
  EXPECT_EQ(changed.effectiveTakenAt(), atMs(1600000000000));
}

TEST(AlbumMediaItemTest, ItemIdJoinsAlbumAndRelativePath) {
  // The double colon ends the album id, and the relative path keeps its folders.
  EXPECT_EQ(albumMediaItemId("al", "sub/a.jpg"), "al::sub/a.jpg");
}

}  // namespace
}  // namespace lumarex
