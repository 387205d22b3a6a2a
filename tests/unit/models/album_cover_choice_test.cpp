/*
 * Exercises how an album's cover is chosen and remembered. A scan's candidates and the stored
 * record go into pickAlbumCover, which asks the reader for the capture dates it still needs and
 * returns a path with the record to store. Starting from a listing instead,
 * albumAutoCoverFromListing builds a record and albumAutoCoverNeedsReport tells whether it differs
 * enough to be reported. Remote cover ids are looked up in the catalogue. Moments here are small
 * numbers of seconds since the epoch while records hold milliseconds, so at(10) matches 10'000.
 */
#include "models/album_cover_choice.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"

namespace lumarex {
namespace {

using Moment = localtime::Moment;

Moment at(int seconds) {
  return Moment(std::chrono::seconds(seconds));
}

AlbumCoverCandidate candidate(const std::string& name, int modified, std::optional<int> taken = std::nullopt) {
  AlbumCoverCandidate c;
  c.fileName = name;
  c.path = "/lib/album/" + name;
  c.modifiedAt = at(modified);
  if (taken) c.takenAt = at(*taken);
  // A given date counts as settled and needs no read; a candidate without one is still open.
  c.takenAtSettled = taken.has_value();
  return c;
}

// Dates by file name; counts what it was asked for.
struct Reader {
  std::map<std::string, int> dates;
  std::size_t asked = 0;
  bool fails = false;

  ReadCoverCaptureDates fn() {
    // Captures this, so the Reader must outlive the returned function and the coroutine it starts.
    return [this](std::vector<AlbumCoverCandidate> list) -> Task<std::optional<CoverCaptureDates>> {
      asked += list.size();
      // No map at all means the read failed; an entry without a value, as below, means the file
      // has no known date.
      if (fails) co_return std::nullopt;
      CoverCaptureDates out;
      for (const auto& c : list) {
        auto it = dates.find(c.fileName);
        out[c.path] = it == dates.end() ? std::nullopt : std::optional(at(it->second));
      }
      co_return out;
    };
  }
};

AlbumAutoCover record(std::string relativePath, std::optional<std::int64_t> validThroughMs, std::int64_t itemCount,
                      std::optional<std::int64_t> takenAtMs = std::nullopt) {
  return AlbumAutoCover{.relativePath = std::move(relativePath),
                        .takenAtMs = takenAtMs,
                        .sortField = AlbumMediaSortField::dateTaken,
                        .sortDirection = SortDirection::descending,
                        .validThroughMs = validThroughMs,
                        .itemCount = itemCount};
}

std::optional<AlbumCoverPick> pick(std::vector<AlbumCoverCandidate> cs, std::optional<AlbumAutoCover> stored,
                                   Reader& reader, std::optional<std::string> scanCover = std::nullopt) {
  return runUntilComplete(
      pickAlbumCover(std::move(cs), std::move(stored), std::string("/lib/album"), std::move(scanCover), reader.fn()));
}

TEST(AlbumCoverChoiceTest, WithoutARecordTheScansCoverIsUsed) {
  Reader reader;
  auto chosen = pick({candidate("a.jpg", 10), candidate("b.jpg", 20)}, std::nullopt, reader, "/lib/album/a.jpg");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, "/lib/album/a.jpg");
  EXPECT_EQ(chosen->autoCover, std::nullopt);
  EXPECT_EQ(pick({}, std::nullopt, reader), std::nullopt);
}

TEST(AlbumCoverChoiceTest, ANewerNamedFileWinsWithoutReadingAndAnUndatedOneIsReadAlone) {
  Reader reader;
  auto cover = candidate("IMG_1.jpg", 10, 100);
  auto stored = record("IMG_1.jpg", 10'000, 1, 100'000);
  // IMG_2.jpg changed at 20 s, after the 10 s the record covers, and its settled date of 200 s
  // beats 100 s under the descending sort. The new record then covers two files up to 20'000 ms.
  auto chosen = pick({cover, candidate("IMG_2.jpg", 20, 200)}, stored, reader);
  EXPECT_EQ(reader.asked, 0u);
  EXPECT_EQ(chosen->path, "/lib/album/IMG_2.jpg");
  EXPECT_EQ(chosen->autoCover->itemCount, 2);
  EXPECT_EQ(chosen->autoCover->validThroughMs, 20'000);
  EXPECT_EQ(chosen->autoCover->takenAtMs, 200'000);

  // The settled cover isn't asked for again: only plain.jpg is read, and its 300 s wins.
  reader.dates["plain.jpg"] = 300;
  chosen = pick({cover, candidate("plain.jpg", 20)}, stored, reader);
  EXPECT_EQ(reader.asked, 1u);
  EXPECT_EQ(chosen->path, "/lib/album/plain.jpg");
}

TEST(AlbumCoverChoiceTest, AFailedReadKeepsTheOldRecordSoTheNextScanTriesAgain) {
  Reader reader;
  reader.fails = true;
  auto stored = record("IMG_1.jpg", 10'000, 1, 100'000);
  auto chosen = pick({candidate("IMG_1.jpg", 10, 100), candidate("plain.jpg", 20)}, stored, reader);
  EXPECT_EQ(reader.asked, 1u);
  EXPECT_EQ(chosen->path, "/lib/album/IMG_1.jpg");
  // Count and time stay as stored, so plain.jpg at 20 s is still newer than the record when the
  // next scan compares them.
  EXPECT_EQ(chosen->autoCover->itemCount, 1);
  EXPECT_EQ(chosen->autoCover->validThroughMs, 10'000);
}

TEST(AlbumCoverChoiceTest, OldFilesThatAppearedLaterAreAllRead) {
  Reader reader;
  reader.dates["old.jpg"] = 500;
  // "old.jpg" carries an old time but was not there when the record of
  // one file was made.
  auto chosen =
      pick({candidate("IMG_1.jpg", 10, 100), candidate("old.jpg", 5)}, record("IMG_1.jpg", 10'000, 1, 100'000), reader);
  // 5 s lies within the 10 s covered, so time alone would hide the file; two candidates against a
  // count of 1 give it away. The settled IMG_1.jpg needs no read.
  EXPECT_EQ(reader.asked, 1u);
  EXPECT_EQ(chosen->path, "/lib/album/old.jpg");
}

TEST(AlbumCoverChoiceTest, ListingReportsAreNeededOnlyForNewChoicesOrNewerFiles) {
  AlbumMediaItem cover;
  cover.path = "/lib/album/sub/a.jpg";
  cover.modifiedAt = at(30);
  AlbumMediaItem other;
  other.path = "/lib/album/b.jpg";
  other.modifiedAt = at(40);
  auto fresh = albumAutoCoverFromListing(SortDirection::ascending, std::string("/lib/album"), AlbumMediaSortField::name,
                                         cover, {cover, other});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->relativePath, "sub/a.jpg");
  // The newest change in the whole listing counts (40 s), not the cover's own 30 s.
  EXPECT_EQ(fresh->validThroughMs, 40'000);
  EXPECT_EQ(fresh->itemCount, 2);
  EXPECT_EQ(albumAutoCoverFromListing(SortDirection::ascending, std::string("/lib/other"), AlbumMediaSortField::name,
                                      cover, {cover}),
            std::nullopt);

  EXPECT_TRUE(albumAutoCoverNeedsReport(std::nullopt, *fresh));
  EXPECT_FALSE(albumAutoCoverNeedsReport(fresh, *fresh));
  auto older = *fresh;
  older.validThroughMs = 39'000;
  EXPECT_TRUE(albumAutoCoverNeedsReport(older, *fresh));
  older.validThroughMs = std::nullopt;
  EXPECT_TRUE(albumAutoCoverNeedsReport(older, *fresh));
  auto otherSort = *fresh;
  otherSort.sortDirection = SortDirection::descending;
  EXPECT_TRUE(albumAutoCoverNeedsReport(otherSort, *fresh));
}

TEST(AlbumCoverChoiceTest, RemoteCoverIdsComeFromTheCatalogue) {
  RemoteLibraryCatalogue catalogue;
  Album album;
  album.id = "al";
  album.previewPath = "/cache/.remote/m2/file.jpg";
  EXPECT_EQ(albumCoverRemoteId(album, catalogue), std::nullopt);
  catalogue.put("m1", {"c1", "al", "Beach.JPG", at(10)});
  catalogue.put("m2", {"c2", "other", "x.jpg", at(5)});
  catalogue.put("m3", {"c3", "al", "y.jpg", at(30)});
  catalogue.put("m4", {"c4", "al", "z.jpg", at(30)});
  // The folder name m2 in the preview path decides, even though that entry belongs to another
  // album.
  EXPECT_EQ(albumCoverRemoteId(album, catalogue), "c2");
  album.previewPath = "/cache/.remote/unknown/beach.jpg";
  // No entry is called unknown, so the file name decides within the album, whatever its case:
  // beach.jpg finds Beach.JPG.
  EXPECT_EQ(albumCoverRemoteId(album, catalogue), "c1");
  album.previewPath = "/lib/album/none.jpg";
  // Neither folder nor name matches, so the newest entry of the album is taken. m3 and m4 tie at
  // 30 s, and c3 wins.
  EXPECT_EQ(albumCoverRemoteId(album, catalogue), "c3");
  album.id = "empty";
  EXPECT_EQ(albumCoverRemoteId(album, catalogue), std::nullopt);
}

}  // namespace
}  // namespace lumarex
