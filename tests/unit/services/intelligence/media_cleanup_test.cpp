/*
 * Checks which clean-up suggestions come out of a list of items and groups of similar ones, and in
 * which order. No file is read: item() makes up the listings, and a constant now is passed in, so
 * an age limit can be met to the microsecond. build() leaves out the viewing history, while the
 * test for never opened items passes the start of tracking and the view counts itself. Duplicate
 * suggestions are made from the groups, the others from the item list.
 */
#include "services/intelligence/media_cleanup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Moment = localtime::Moment;

const Moment kNow = Moment(std::chrono::microseconds(1'750'000'000'000'000));
constexpr std::chrono::hours kDay{24};

AlbumMediaItem item(const std::string& relative, std::int64_t size = 100, const std::string& album = "al",
                    AlbumMediaType type = AlbumMediaType::image) {
  AlbumMediaItem item;
  item.albumId = album;
  item.relativePath = relative;
  item.id = album + "::" + relative;
  item.path = "/photos/" + album + "/" + relative;
  item.sizeBytes = size;
  item.type = type;
  // Far beyond the 90 days the tests use as limit, so a listing counts as old unless a test gives
  // it another date.
  item.modifiedAt = kNow - 1000 * kDay;
  return item;
}

std::vector<std::string> ids(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

std::vector<CleanupReason> reasons(const std::vector<CleanupSuggestion>& suggestions) {
  std::vector<CleanupReason> out;
  for (const auto& s : suggestions) out.push_back(s.reason);
  return out;
}

std::vector<CleanupSuggestion> build(const std::vector<AlbumMediaItem>& items,
                                     const std::vector<SimilarMediaGroup>& groups = {}) {
  // Without a start of tracking nothing can be called never opened. Otherwise the old dates from
  // item() would add that suggestion to the results of these tests.
  return buildCleanupSuggestions(items, kNow, groups, std::nullopt, {});
}

TEST(CleanupSuggestions, ScreenshotsMessagingAndLargeVideos) {
  std::vector<AlbumMediaItem> items = {item("Screenshots/a.png", 10), item("Screen Recordings/b.mp4", 20),
                                       item("WhatsApp Video/c.mp4", 30, "al", AlbumMediaType::video),
                                       item("WhatsApp Images/d.jpg", 40), item("Telegram/e.jpg", 50)};
  // Two screenshots give nothing; the three messaging items one suggestion.
  auto suggestions = build(items);
  ASSERT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::messagingImages}));
  // 30 + 40 + 50: the video in the WhatsApp folder counts with the pictures, whatever the name of
  // the reason says.
  EXPECT_EQ(suggestions[0].bytes, 120);
  EXPECT_TRUE(suggestions[0].keepers.empty());

  // The third screenshot reaches the least number for a suggestion, with 10 + 20 + 5 = 35 bytes in
  // all. That is less than the 120 of the messaging items, so it comes second.
  items.push_back(item("Screenshots/f.png", 5));
  suggestions = build(items);
  ASSERT_EQ(reasons(suggestions),
            (std::vector<CleanupReason>{CleanupReason::messagingImages, CleanupReason::screenshots}));
  // b.mp4 has the default type image from item(), so its path and not its type places it among the
  // screenshots.
  EXPECT_EQ(ids(suggestions[1].items), (std::vector<std::string>{"al::Screenshots/a.png", "al::Screen Recordings/b.mp4",
                                                                 "al::Screenshots/f.png"}));
  EXPECT_EQ(suggestions[1].bytes, 35);

  // The limit is 512 * 1024 * 1024 bytes and is itself large enough: v1 and v3 are in, v2 with one
  // byte less is out. big.jpg has twice the size but is an image.
  const std::int64_t large = 536870912;
  const std::vector<AlbumMediaItem> videos = {
      item("v1.mp4", large, "al", AlbumMediaType::video), item("v2.mp4", large - 1, "al", AlbumMediaType::video),
      item("v3.mp4", large, "al", AlbumMediaType::video), item("big.jpg", 2 * large),
      item("v4.mp4", large + 1, "al", AlbumMediaType::video)};
  suggestions = build(videos);
  ASSERT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::largeVideos}));
  // Within the suggestion the items keep their list order; v4 is the largest and still comes last.
  EXPECT_EQ(ids(suggestions[0].items), (std::vector<std::string>{"al::v1.mp4", "al::v3.mp4", "al::v4.mp4"}));
}

// One row: the size of the library, how long views have been tracked, how many items were viewed
// at least once, and the expected answer.
struct EvidenceCase {
  const char* name;
  std::size_t items;
  std::chrono::hours tracked;
  int viewed;
  bool sufficient;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would appear as raw bytes, including a pointer that can change between runs.
void PrintTo(const EvidenceCase& c, std::ostream* os) {
  *os << c.name;
}

class NeverOpenedEvidence : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(NeverOpenedEvidence, NeedsTimeAndEnoughViewedItems) {
  const auto& c = GetParam();
  std::map<std::string, int> counts;
  // The counts run 1, 2, 3 and round again, so 49 items have 97 views. A rule that added up views
  // instead of counting viewed items would pass the limit of 50 and fail this test.
  for (int i = 0; i < c.viewed; ++i) counts["al::v" + std::to_string(i)] = 1 + i % 3;
  // An entry with count zero is no viewed item; counted as one, it would lift 49 to 50.
  counts["al::never"] = 0;
  EXPECT_EQ(neverOpenedEvidenceSufficient(c.items, kNow, kNow - c.tracked, counts), c.sufficient);
}

// The number needed is the larger of 50 and 2 percent of the items: 1000 items give only 20, so 50
// holds, while 3000 give 60 and 4000 give 80. The rows sit on both sides of each limit, and
// exactly 90 days is long enough.
INSTANTIATE_TEST_SUITE_P(Cases, NeverOpenedEvidence,
                         ::testing::Values(EvidenceCase{"ExactlyNinetyDays", 1000, 90 * kDay, 50, true},
                                           EvidenceCase{"EightyNineDays", 1000, 89 * kDay, 50, false},
                                           EvidenceCase{"FiftyIsTheFloor", 1000, 90 * kDay, 49, false},
                                           EvidenceCase{"TwoPercentOf3000", 3000, 90 * kDay, 60, true},
                                           EvidenceCase{"Below2PercentOf3000", 3000, 90 * kDay, 59, false},
                                           EvidenceCase{"TwoPercentOf4000", 4000, 120 * kDay, 80, true},
                                           EvidenceCase{"Below2PercentOf4000", 4000, 120 * kDay, 79, false}));

TEST(CleanupSuggestions, NeverOpenedItemsAreOldUnmarkedAndUnviewed) {
  std::vector<AlbumMediaItem> items;
  std::map<std::string, int> counts;
  // Fifty viewed items meet the floor for sufficient evidence. Without them no item could be
  // suggested, however old.
  for (int i = 0; i < 50; ++i) {
    items.push_back(item("viewed" + std::to_string(i) + ".jpg"));
    counts[items.back().id] = 1;
  }
  auto old = item("old.jpg", 7);
  auto oldFavourite = item("fav.jpg");
  oldFavourite.isFavorite = true;
  auto oldTagged = item("tagged.jpg");
  oldTagged.tags = {"x"};
  auto justOld = item("edge.jpg", 11);
  // One microsecond past 90 days is old enough, whereas recent.jpg at exactly 90 days is not.
  justOld.takenAt = kNow - 90 * kDay - 1us;
  auto notYet = item("recent.jpg");
  notYet.takenAt = kNow - 90 * kDay;
  // A capture date at the epoch settles at the modification date.
  auto epoch = item("epoch.jpg", 13);
  epoch.takenAt = AlbumMediaItem::unknownCaptureDate;
  auto epochRecent = item("epoch-recent.jpg");
  epochRecent.takenAt = AlbumMediaItem::unknownCaptureDate;
  // Its settled date is one day ago, so it stays out; taken literally, the epoch would make it the
  // oldest item.
  epochRecent.modifiedAt = kNow - kDay;
  for (const auto& i : {old, oldFavourite, oldTagged, justOld, notYet, epoch, epochRecent}) items.push_back(i);

  const auto suggestions = buildCleanupSuggestions(items, kNow, {}, kNow - 90 * kDay, counts);
  ASSERT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::neverOpened}));
  EXPECT_EQ(ids(suggestions[0].items), (std::vector<std::string>{"al::old.jpg", "al::edge.jpg", "al::epoch.jpg"}));
  // 7 + 11 + 13. The left-out items have 100 bytes each, so a wrong one among them would show in
  // the sum.
  EXPECT_EQ(suggestions[0].bytes, 31);
  // The same items with one day less of tracking: the evidence falls short and the whole
  // suggestion goes.
  EXPECT_TRUE(buildCleanupSuggestions(items, kNow, {}, kNow - 89 * kDay, counts).empty());
}

// The first item is the one kept, so the sum starts at the second. One item or none gives 0 bytes.
SimilarMediaGroup group(SimilarityKind kind, std::vector<AlbumMediaItem> items) {
  std::int64_t bytes = 0;
  for (std::size_t i = 1; i < items.size(); ++i) bytes += items[i].sizeBytes;
  return {kind, std::move(items), bytes};
}

TEST(CleanupSuggestions, DuplicatesClaimTheirCopiesOnce) {
  // c2 lies in another album than its keeper k2; the other listings here share album al.
  const auto k1 = item("k1.jpg"), c1 = item("c1.jpg"), k2 = item("k2.jpg"), c2 = item("c2.jpg", 100, "other");
  const auto k3 = item("k3.jpg"), c3 = item("c3.jpg"), n1 = item("n1.jpg"), n2 = item("n2.jpg"), n3 = item("n3.jpg");
  const std::vector<SimilarMediaGroup> threeExact = {
      group(SimilarityKind::identical, {k1, c1}), group(SimilarityKind::identical, {k2, c2}),
      group(SimilarityKind::identical, {k3, c3}),
      // Its removable items: a copy already claimed above and an exact keeper.
      group(SimilarityKind::nearIdentical, {n1, c1, k2}),
      // Only an exact keeper to remove: not part of the near suggestion.
      group(SimilarityKind::nearIdentical, {n2, k3}),
      group(SimilarityKind::nearIdentical, {n3, item("m1.jpg"), item("m2.jpg")})};
  // The item list is empty, so everything comes from the groups. The near groups leave two items
  // to remove, one short of the three a suggestion needs, and only the exact one appears.
  auto suggestions = build({}, threeExact);
  ASSERT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::exactDuplicates}));
  const auto& exact = suggestions[0];
  EXPECT_EQ(ids(exact.items), (std::vector<std::string>{"al::c1.jpg", "other::c2.jpg", "al::c3.jpg"}));
  EXPECT_EQ(ids(exact.keepers), (std::vector<std::string>{"al::k1.jpg", "al::k2.jpg", "al::k3.jpg"}));
  EXPECT_EQ(exact.groups.size(), 3u);
  EXPECT_EQ(exact.bytes, 300);
  // The copy in another album than its keeper is reviewed first.
  EXPECT_EQ(exact.reviewFirstIds, (std::vector<std::string>{"other::c2.jpg"}));

  // Two exact groups offer nothing, but their copies stay claimed: the near
  // pass finds only m1 and m2.
  const std::vector<SimilarMediaGroup> twoExact = {
      group(SimilarityKind::identical, {k1, c1}), group(SimilarityKind::identical, {k3, c3}),
      group(SimilarityKind::nearIdentical, {n1, c1, c3}),
      group(SimilarityKind::nearIdentical, {n3, item("m1.jpg"), item("m2.jpg")})};
  EXPECT_TRUE(build({}, twoExact).empty());
  const std::vector<SimilarMediaGroup> nearOnly = {
      group(SimilarityKind::identical, {k1, c1}), group(SimilarityKind::nearIdentical, {n1, c1, c3}),
      group(SimilarityKind::nearIdentical, {n3, item("m1.jpg"), item("m2.jpg")})};
  // c3 is in no exact group this time, so it may be offered and makes three with m1 and m2. c1 is
  // still claimed by its exact group, although one such group is too few for a suggestion of its
  // own.
  suggestions = build({}, nearOnly);
  ASSERT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::nearDuplicates}));
  EXPECT_EQ(ids(suggestions[0].items), (std::vector<std::string>{"al::c3.jpg", "al::m1.jpg", "al::m2.jpg"}));
  EXPECT_EQ(ids(suggestions[0].keepers), (std::vector<std::string>{"al::n1.jpg", "al::n3.jpg"}));
}

TEST(CleanupSuggestions, MostBytesFirstEqualOnesInBuildOrder) {
  const std::int64_t gb = 1'000'000'000;
  std::vector<AlbumMediaItem> items;
  // 2 * gb does not divide by 3, so the first file takes the remainder: 666666668 + 2 * 666666666
  // = 2000000000. Without it the totals would miss the round figure.
  for (int i = 0; i < 3; ++i)
    items.push_back(item("Screenshots/s" + std::to_string(i) + ".png", 2 * gb / 3 + (i == 0 ? 2 * gb % 3 : 0)));
  for (int i = 0; i < 3; ++i)
    items.push_back(item("WhatsApp Images/w" + std::to_string(i) + ".jpg", 5 * gb / 3 + (i == 0 ? 5 * gb % 3 : 0)));
  // Each video has at least 666666666 bytes and so lies above the limit for large videos.
  for (int i = 0; i < 3; ++i)
    items.push_back(
        item("v" + std::to_string(i) + ".mp4", 2 * gb / 3 + (i == 0 ? 2 * gb % 3 : 0), "al", AlbumMediaType::video));
  const auto suggestions = build(items);
  // The messaging items hold 5 gb and lead. Screenshots and videos hold 2 gb each, and the tie
  // leaves the screenshots first.
  EXPECT_EQ(reasons(suggestions), (std::vector<CleanupReason>{CleanupReason::messagingImages,
                                                              CleanupReason::screenshots, CleanupReason::largeVideos}));
  // No remainder means the totals are exact, so the 2 gb tie above is a true one.
  for (const auto& s : suggestions) EXPECT_EQ(s.bytes % gb, 0);
}

}  // namespace
}  // namespace lumarex
