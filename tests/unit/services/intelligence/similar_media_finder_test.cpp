#include "services/intelligence/similar_media_finder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace lumarex {
namespace {

// 32 ones, spread over all four bands.
constexpr std::uint64_t kBase = 0x0f0f0f0f0f0f0f0fULL;
// Six bits, two in each of the upper two bands and one in each lower band.
constexpr std::uint64_t kSixOverFourBands = 0x0003000300010001ULL;

AlbumMediaItem item(const std::string& name, std::int64_t size = 1000, std::optional<std::int64_t> takenUs = {},
                    const std::string& album = "al") {
  AlbumMediaItem item;
  item.albumId = album;
  item.relativePath = name;
  item.id = album + "::" + name;
  item.path = "/photos/" + album + "/" + name;
  item.sizeBytes = size;
  if (takenUs) item.takenAt = localtime::Moment(std::chrono::microseconds(*takenUs));
  return item;
}

std::vector<std::vector<std::string>> idsOf(const std::vector<SimilarMediaGroup>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& group : groups) {
    auto& ids = out.emplace_back();
    for (const auto& i : group.items) ids.push_back(i.id);
  }
  return out;
}

using Groups = std::vector<std::vector<std::string>>;

struct PairCase {
  const char* name;
  std::uint64_t a;
  std::uint64_t b;
  bool joined;
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class NearDuplicatePair : public ::testing::TestWithParam<PairCase> {};

TEST_P(NearDuplicatePair, JoinsOnlyCloseUsableHashes) {
  const auto& c = GetParam();
  const std::vector<AlbumMediaItem> items = {item("a.jpg"), item("b.jpg", 900)};
  const HashById hashes = {{"al::a.jpg", PerceptualHash::fromBits(c.a)}, {"al::b.jpg", PerceptualHash::fromBits(c.b)}};
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, nullptr)),
            (c.joined ? Groups{{"al::a.jpg", "al::b.jpg"}} : Groups{}));
}

INSTANTIATE_TEST_SUITE_P(Hashes, NearDuplicatePair,
                         ::testing::Values(PairCase{"EightBitsInOneBand", kBase, kBase ^ 0xffULL, true},
                                           PairCase{"NineBits", kBase, kBase ^ 0x1ffULL, false},
                                           PairCase{"IdenticalFiveOnes", 0x1fULL, 0x1fULL, true},
                                           PairCase{"IdenticalFourOnes", 0xfULL, 0xfULL, false},
                                           PairCase{"IdenticalFiveZeros", ~0x1fULL, ~0x1fULL, true},
                                           PairCase{"IdenticalFourZeros", ~0xfULL, ~0xfULL, false},
                                           // Without capture dates six bits over four bands share no bucket.
                                           PairCase{"SixBitsOverFourBands", kBase, kBase ^ kSixOverFourBands, false}));

struct BurstCase {
  const char* name;
  std::int64_t apartUs;
  bool sameAlbum;
  bool joined;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
  *os << c.name;
}

class Burst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(Burst, JoinsPicturesOfOneAlbumTakenWithinThreeSeconds) {
  const auto& c = GetParam();
  const std::int64_t start = 1'600'000'000'000'000;
  const std::vector<AlbumMediaItem> items = {item("a.jpg", 1000, start),
                                             item("b.jpg", 900, start + c.apartUs, c.sameAlbum ? "al" : "other")};
  const HashById hashes = {{items[0].id, PerceptualHash::fromBits(kBase)},
                           {items[1].id, PerceptualHash::fromBits(kBase ^ kSixOverFourBands)}};
  EXPECT_EQ(groupNearDuplicates(items, hashes, nullptr).size(), c.joined ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Times, Burst,
                         ::testing::Values(BurstCase{"OneSecond", 1'000'000, true, true},
                                           BurstCase{"ExactlyThreeSeconds", 3'000'000, true, true},
                                           BurstCase{"JustOverThreeSeconds", 3'000'001, true, false},
                                           BurstCase{"OtherAlbum", 1'000'000, false, false}));

TEST(GroupNearDuplicates, ABurstLooksAtMostTwoHundredPicturesAhead) {
  // 202 pictures within a second, each of its own pattern, but one that
  // looks like the first and shares no band with it: at position 200 the
  // burst reaches it, at 201 not.
  for (const std::size_t lookAlike : {200u, 201u}) {
    std::vector<AlbumMediaItem> items;
    HashById hashes;
    std::uint64_t x = 99;
    for (int i = 0; i < 202; ++i) {
      items.push_back(item("p" + std::to_string(1000 + i) + ".jpg", 1000, 1'000'000 + i));
      std::uint64_t bits = 0;
      while (std::popcount(bits) < 32) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        bits |= std::uint64_t{1} << (x >> 58);
      }
      hashes[items.back().id] = PerceptualHash::fromBits(bits);
    }
    hashes[items[lookAlike].id] = PerceptualHash::fromBits(hashes[items[0].id].bits() ^ kSixOverFourBands);
    const auto groups = groupNearDuplicates(items, hashes, nullptr);
    if (lookAlike == 200) {
      EXPECT_EQ(idsOf(groups), (Groups{{items[0].id, items[200].id}}));
    } else {
      EXPECT_EQ(idsOf(groups), Groups{});
    }
  }
}

TEST(GroupNearDuplicates, ABucketOfMoreThanTwoHundredIsSkipped) {
  // A and B differ in bands 1 to 3 and share only band 0, with 199 or 200
  // fillers that share band 0 too but are far from everything.
  const std::uint64_t a = 0xabcd5a5a5a5a5a5aULL;
  const std::uint64_t b = a ^ 0x0000000300030003ULL;
  for (const int fillers : {198, 199}) {
    std::vector<AlbumMediaItem> items = {item("a.jpg"), item("b.jpg", 900)};
    HashById hashes = {{"al::a.jpg", PerceptualHash::fromBits(a)}, {"al::b.jpg", PerceptualHash::fromBits(b)}};
    std::uint64_t x = 12345;
    for (int i = 0; i < fillers; ++i) {
      items.push_back(item("f" + std::to_string(i) + ".jpg"));
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      hashes[items.back().id] = PerceptualHash::fromBits(0xabcd000000000000ULL | (x >> 16));
    }
    const auto groups = groupNearDuplicates(items, hashes, nullptr);
    // 200 members: compared; 201: the bucket is skipped.
    EXPECT_EQ(idsOf(groups), (fillers == 198 ? Groups{{"al::a.jpg", "al::b.jpg"}} : Groups{})) << fillers;
  }
}

TEST(GroupNearDuplicates, ShapesMustAgreeUnlessTheHashesAreIdentical) {
  const std::vector<AlbumMediaItem> items = {item("wide.jpg"), item("tall.jpg", 900), item("small.jpg", 800)};
  HashById hashes = {{"al::wide.jpg", PerceptualHash::fromBits(kBase)},
                     {"al::tall.jpg", PerceptualHash::fromBits(kBase ^ 1)},
                     {"al::small.jpg", PerceptualHash::fromBits(kBase ^ 0x100)}};
  const PixelSizeById sizes = {
      {"al::wide.jpg", {4000, 3000}}, {"al::tall.jpg", {3000, 4000}}, {"al::small.jpg", {1600, 1200}}};
  // The small one has fewer pixels than the wide one it is joined with.
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, &sizes)), (Groups{{"al::wide.jpg", "al::small.jpg"}}));
  hashes["al::tall.jpg"] = PerceptualHash::fromBits(kBase);
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, &sizes)),
            (Groups{{"al::wide.jpg", "al::tall.jpg", "al::small.jpg"}}));
  EXPECT_TRUE(aspectRatiosAgree(PixelSize{4000, 3000}, std::nullopt));
  EXPECT_TRUE(aspectRatiosAgree(PixelSize{4000, 3000}, PixelSize{0, 0}));
  EXPECT_FALSE(aspectRatiosAgree(PixelSize{4000, 3000}, PixelSize{3000, 4000}));
}

TEST(GroupNearDuplicates, KeeperAndGroupOrder) {
  const std::int64_t mb = 1'000'000;
  const std::vector<AlbumMediaItem> items = {item("a5.jpg", 5 * mb), item("b3.jpg", 3 * mb), item("c2.jpg", 2 * mb),
                                             // A chain: x joins y, y joins z, x and z are 16 bits apart.
                                             item("x.jpg", 10 * mb), item("y.jpg", 10 * mb, 5),
                                             item("z.jpg", 10 * mb, 4),
                                             // One hash twice: sorts before every mixed group.
                                             item("same1.jpg", 10), item("same2.jpg", 10)};
  const std::uint64_t other = 0x3c3c3c3c3c3c3c3cULL;
  const std::uint64_t third = 0x6666666666666666ULL;
  HashById hashes = {{"al::a5.jpg", PerceptualHash::fromBits(kBase)},
                     {"al::b3.jpg", PerceptualHash::fromBits(kBase ^ 0x3)},
                     {"al::c2.jpg", PerceptualHash::fromBits(kBase ^ 0x5)},
                     {"al::x.jpg", PerceptualHash::fromBits(other)},
                     {"al::y.jpg", PerceptualHash::fromBits(other ^ 0xffULL)},
                     {"al::z.jpg", PerceptualHash::fromBits(other ^ 0xffffULL)},
                     {"al::same1.jpg", PerceptualHash::fromBits(third)},
                     {"al::same2.jpg", PerceptualHash::fromBits(third)}};
  auto groups = groupNearDuplicates(items, hashes, nullptr);
  // Unknown sizes: the larger file stays, then the earlier date.
  EXPECT_EQ(idsOf(groups), (Groups{{"al::same1.jpg", "al::same2.jpg"},
                                   {"al::z.jpg", "al::y.jpg", "al::x.jpg"},
                                   {"al::a5.jpg", "al::b3.jpg", "al::c2.jpg"}}));
  EXPECT_EQ(groups[2].reclaimableBytes, 5 * mb);

  const PixelSizeById sizes = {{"al::b3.jpg", {4000, 3000}}, {"al::a5.jpg", {1600, 1200}}};
  groups = groupNearDuplicates(items, hashes, &sizes);
  EXPECT_EQ(idsOf(groups)[2], (std::vector<std::string>{"al::b3.jpg", "al::a5.jpg", "al::c2.jpg"}));
  EXPECT_EQ(groups[2].reclaimableBytes, 7 * mb);
  EXPECT_TRUE(groupNearDuplicates({items[0]}, hashes, nullptr).empty());
}

TEST(WithoutExactKeepers, DropsTheKeepersOfExactGroupsFromTheRemovable) {
  const auto a = item("a.jpg", 100);
  const auto b = item("b.jpg", 100);
  const auto c = item("c.jpg", 300);
  const auto d = item("d.jpg", 50);
  const std::vector<SimilarMediaGroup> exact = {{SimilarityKind::identical, {a, b}, 100}};
  const std::vector<SimilarMediaGroup> near = {{SimilarityKind::nearIdentical, {c, a}, 100},
                                               {SimilarityKind::nearIdentical, {c, a, d}, 150},
                                               {SimilarityKind::nearIdentical, {a, d}, 50}};
  const auto kept = withoutExactKeepers(near, exact);
  EXPECT_EQ(idsOf(kept), (Groups{{"al::c.jpg", "al::d.jpg"}, {"al::a.jpg", "al::d.jpg"}}));
  EXPECT_EQ(kept[0].reclaimableBytes, 50);
  EXPECT_EQ(idsOf(withoutExactKeepers(near, {})), idsOf(near));
}

}  // namespace
}  // namespace lumarex
