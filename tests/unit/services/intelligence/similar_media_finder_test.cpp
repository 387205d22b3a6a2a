/*
 * Tests groupNearDuplicates and withoutExactKeepers on made-up pictures whose 64-bit hashes are
 * written out bit by bit, so no image is ever decoded. A test builds items, a map from item id to
 * hash and sometimes a map of pixel sizes, then compares the ids of the resulting groups in order,
 * the kept picture first. The early tests pin single limits: 8 bits, 3 seconds, 200 positions, 200
 * hashes to a bucket. The last large test builds random libraries and compares the result with
 * groupEveryPair, a slow, direct statement of the same rules, so a change to the rules has to be
 * made there too.
 */
#include "services/intelligence/similar_media_finder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/utf16.hpp"

namespace lumarex {
namespace {

// 32 ones, spread over all four bands.
constexpr std::uint64_t kBase = 0x0f0f0f0f0f0f0f0fULL;
// Six bits, two in each of the upper two bands and one in each lower band.
constexpr std::uint64_t kSixOverFourBands = 0x0003000300010001ULL;

// The id has the form "al::a.jpg", which is the key the hash and size maps use. Without takenUs
// the picture stays undated and cannot take part in a burst.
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

// Keeps the order of the groups and of the items in them, so a comparison also checks which
// picture is kept and how the groups are sorted.
std::vector<std::vector<std::string>> idsOf(const std::vector<SimilarMediaGroup>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& group : groups) {
    auto& ids = out.emplace_back();
    for (const auto& i : group.items) ids.push_back(i.id);
  }
  return out;
}

using Groups = std::vector<std::vector<std::string>>;

// Two hashes and whether pictures carrying them must end up in one group. The pictures are
// undated, so only equal hashes or a shared band can join them.
struct PairCase {
  const char* name;
  std::uint64_t a;
  std::uint64_t b;
  bool joined;
};

// GoogleTest finds this overload by argument lookup and shows the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class NearDuplicatePair : public ::testing::TestWithParam<PairCase> {};

TEST_P(NearDuplicatePair, JoinsOnlyCloseUsableHashes) {
  const auto& c = GetParam();
  // The second picture is smaller, so the expected order within a joined group is fixed: the
  // larger file comes first.
  const std::vector<AlbumMediaItem> items = {item("a.jpg"), item("b.jpg", 900)};
  const HashById hashes = {{"al::a.jpg", PerceptualHash::fromBits(c.a)}, {"al::b.jpg", PerceptualHash::fromBits(c.b)}};
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, nullptr)),
            (c.joined ? Groups{{"al::a.jpg", "al::b.jpg"}} : Groups{}));
}

// The first two cases change only the lowest band and leave three shared, so the bit distance
// alone decides: 0xff flips 8 bits and joins, 0x1ff flips 9 and does not. The other cases use
// equal hashes to show that a hash needs at least five ones and five zeros to be used at all; 0x1f
// has five ones and counts, 0xf has four and is ignored even against its own twin.
INSTANTIATE_TEST_SUITE_P(Hashes, NearDuplicatePair,
                         ::testing::Values(PairCase{"EightBitsInOneBand", kBase, kBase ^ 0xffULL, true},
                                           PairCase{"NineBits", kBase, kBase ^ 0x1ffULL, false},
                                           PairCase{"IdenticalFiveOnes", 0x1fULL, 0x1fULL, true},
                                           PairCase{"IdenticalFourOnes", 0xfULL, 0xfULL, false},
                                           PairCase{"IdenticalFiveZeros", ~0x1fULL, ~0x1fULL, true},
                                           PairCase{"IdenticalFourZeros", ~0xfULL, ~0xfULL, false},
                                           // Without capture dates six bits over four bands share no bucket.
                                           PairCase{"SixBitsOverFourBands", kBase, kBase ^ kSixOverFourBands, false}));

// apartUs is the distance between the two capture times in microseconds, which lets a case step
// over the 3 second limit by a single unit.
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
  // The hashes are 6 bits apart but differ in every band, so a group can only come from the burst
  // rule. Ids are read from the items because the album, and with it the id, changes between
  // cases.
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
    // The generator starts from the same value in both runs, so they differ only in where the
    // look-alike sits.
    std::uint64_t x = 99;
    for (int i = 0; i < 202; ++i) {
      // Times rise by one microsecond and the names by one number, so the position in the list is
      // also the position in the burst order.
      items.push_back(item("p" + std::to_string(1000 + i) + ".jpg", 1000, 1'000'000 + i));
      std::uint64_t bits = 0;
      // The top six bits of x pick a position from 0 to 63. A position already set adds nothing,
      // hence the loop until exactly 32 bits are on, which keeps the hash well away from the flat
      // ones that are ignored.
      while (std::popcount(bits) < 32) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        bits |= std::uint64_t{1} << (x >> 58);
      }
      hashes[items.back().id] = PerceptualHash::fromBits(bits);
    }
    // Replaces the random hash at that position with one 6 bits away from the first picture's.
    // Doing it after the loop leaves the sequence of random numbers untouched.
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
  // A and B count towards the bucket as well: 198 fillers make 200 distinct hashes, 199 make 201.
  for (const int fillers : {198, 199}) {
    std::vector<AlbumMediaItem> items = {item("a.jpg"), item("b.jpg", 900)};
    HashById hashes = {{"al::a.jpg", PerceptualHash::fromBits(a)}, {"al::b.jpg", PerceptualHash::fromBits(b)}};
    std::uint64_t x = 12345;
    for (int i = 0; i < fillers; ++i) {
      items.push_back(item("f" + std::to_string(i) + ".jpg"));
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // The shift leaves 48 random bits, so the fillers keep 0xabcd in the top band and vary only
      // below it.
      hashes[items.back().id] = PerceptualHash::fromBits(0xabcd000000000000ULL | (x >> 16));
    }
    const auto groups = groupNearDuplicates(items, hashes, nullptr);
    // 200 members: compared; 201: the bucket is skipped.
    EXPECT_EQ(idsOf(groups), (fillers == 198 ? Groups{{"al::a.jpg", "al::b.jpg"}} : Groups{})) << fillers;
  }
}

TEST(GroupNearDuplicates, ShapesMustAgreeUnlessTheHashesAreIdentical) {
  const std::vector<AlbumMediaItem> items = {item("wide.jpg"), item("tall.jpg", 900), item("small.jpg", 800)};
  // All three hashes lie within 2 bits of each other, so at first only the shapes can keep the
  // tall picture out: 3000 by 4000 against the 4:3 of the other two.
  HashById hashes = {{"al::wide.jpg", PerceptualHash::fromBits(kBase)},
                     {"al::tall.jpg", PerceptualHash::fromBits(kBase ^ 1)},
                     {"al::small.jpg", PerceptualHash::fromBits(kBase ^ 0x100)}};
  const PixelSizeById sizes = {
      {"al::wide.jpg", {4000, 3000}}, {"al::tall.jpg", {3000, 4000}}, {"al::small.jpg", {1600, 1200}}};
  // The small one has fewer pixels than the wide one it is joined with.
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, &sizes)), (Groups{{"al::wide.jpg", "al::small.jpg"}}));
  // Now the tall picture has exactly the hash of the wide one, and equal hashes are joined without
  // looking at the shape. It ranks second because it has as many pixels as the wide one but a
  // smaller file.
  hashes["al::tall.jpg"] = PerceptualHash::fromBits(kBase);
  EXPECT_EQ(idsOf(groupNearDuplicates(items, hashes, &sizes)),
            (Groups{{"al::wide.jpg", "al::tall.jpg", "al::small.jpg"}}));
  // A missing size or one of 0 by 0 counts as unknown, and an unknown shape agrees with any other.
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
  // The pair with one hash leads although it frees only 10 bytes. The chain follows with 20 MB and
  // the last group with 3 + 2 = 5 MB. In the chain all files are equally large, so z, taken at 4,
  // goes before y, taken at 5, and the undated x comes last.
  auto groups = groupNearDuplicates(items, hashes, nullptr);
  // Unknown sizes: the larger file stays, then the earlier date.
  EXPECT_EQ(idsOf(groups), (Groups{{"al::same1.jpg", "al::same2.jpg"},
                                   {"al::z.jpg", "al::y.jpg", "al::x.jpg"},
                                   {"al::a5.jpg", "al::b3.jpg", "al::c2.jpg"}}));
  EXPECT_EQ(groups[2].reclaimableBytes, 5 * mb);

  // Known pixels outrank file size: b3 has 12 million pixels and moves ahead of a5 with 1.92
  // million, while c2 has no known size and drops to the end. The freed bytes are then 5 + 2 = 7
  // MB.
  const PixelSizeById sizes = {{"al::b3.jpg", {4000, 3000}}, {"al::a5.jpg", {1600, 1200}}};
  groups = groupNearDuplicates(items, hashes, &sizes);
  EXPECT_EQ(idsOf(groups)[2], (std::vector<std::string>{"al::b3.jpg", "al::a5.jpg", "al::c2.jpg"}));
  EXPECT_EQ(groups[2].reclaimableBytes, 7 * mb);
  // A picture with no partner forms no group, even though the hash map still holds the others.
  EXPECT_TRUE(groupNearDuplicates({items[0]}, hashes, nullptr).empty());
}

// The grouping rules applied to every pair, for comparison with the
// bucketed search: two distinct hashes are joined when one of their bands
// at the same position is shared by 2 to 200 distinct hashes, they are at
// most 8 bits apart and the first pictures with each hash agree in shape;
// equal hashes always; two dated pictures of one album when at most 200
// positions and 3 s apart (taken then id order), at most 8 bits apart and
// agreeing in shape.
std::vector<SimilarMediaGroup> groupEveryPair(const std::vector<AlbumMediaItem>& items, const HashById& hashById,
                                              const PixelSizeById* sizes) {
  // Entries and hashes run in parallel and share one index, which the steps below use for a
  // picture. The pointers lead into the caller's items, which must outlive the call.
  std::vector<const AlbumMediaItem*> entries;
  std::vector<PerceptualHash> hashes;
  for (const auto& item : items) {
    const auto it = hashById.find(item.id);
    if (it == hashById.end()) continue;
    const int ones = it->second.bitCount();
    // Nearly flat hashes are left out whether they are mostly zeros or mostly ones: 60 ones give
    // min(60, 4) = 4 and are dropped, 59 give 5 and stay.
    if (std::min(ones, 64 - ones) <= 4) continue;
    entries.push_back(&item);
    hashes.push_back(it->second);
  }
  const std::size_t n = entries.size();
  // Each picture starts as a component of its own, labelled with its index; two pictures belong
  // together when their labels are equal.
  std::vector<std::size_t> component(n);
  std::iota(component.begin(), component.end(), 0);
  // Gives everything in b's component the label of a's, which makes joining transitive. From
  // labels 0, 1, 2, join(0, 1) gives 0, 0, 2 and join(1, 2) then gives 0, 0, 0. The two labels are
  // copied first because the loop overwrites the places they were read from.
  const auto join = [&](std::size_t a, std::size_t b) {
    const auto from = component[b], to = component[a];
    if (from == to) return;
    for (auto& c : component) {
      if (c == from) c = to;
    }
  };
  const auto sizeOf = [&](std::size_t i) -> std::optional<PixelSize> {
    if (!sizes || !sizes->contains(entries[i]->id)) return std::nullopt;
    return sizes->at(entries[i]->id);
  };
  const auto closeAndAlike = [&](std::size_t a, std::size_t b) {
    return hashes[a].distanceTo(hashes[b]) <= 8 && aspectRatiosAgree(sizeOf(a), sizeOf(b));
  };
  std::vector<std::size_t> firstWithHash(n);
  std::map<std::uint64_t, std::size_t> first;
  // emplace leaves an existing entry alone and returns it, so later copies of a hash get the index
  // of its first picture. Hashes H, K, H give 0, 1, 0.
  for (std::size_t i = 0; i < n; ++i) firstWithHash[i] = first.emplace(hashes[i].bits(), i).first->second;
  // Keyed by band position and band value. It counts distinct hashes, not pictures, so many copies
  // of one picture cannot push a bucket over the limit.
  std::map<std::pair<int, int>, int> distinctPerBand;
  for (const auto& [bits, i] : first) {
    for (int p = 0; p < 4; ++p) ++distinctPerBand[{p, hashes[i].bands()[std::size_t(p)]}];
  }
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      if (hashes[a] == hashes[b]) {
        join(a, b);
        continue;
      }
      // Different hashes are compared only through their first pictures. Later copies follow
      // anyway because equal hashes are joined above, so the shape of a later copy never decides
      // here.
      if (firstWithHash[a] != a || firstWithHash[b] != b) continue;
      bool shared = false;
      for (int p = 0; p < 4; ++p) {
        const auto band = hashes[a].bands()[std::size_t(p)];
        // The lower limit of two needs no test, as the two different hashes at hand both have this
        // band.
        shared = shared || (band == hashes[b].bands()[std::size_t(p)] && distinctPerBand[{p, band}] <= 200);
      }
      if (shared && closeAndAlike(a, b)) join(a, b);
    }
  }
  std::map<std::string, std::vector<std::size_t>> albums;
  for (std::size_t i = 0; i < n; ++i) {
    if (entries[i]->takenAt) albums[entries[i]->albumId].push_back(i);
  }
  for (auto& [album, members] : albums) {
    // The 200 positions are counted in this order, so pictures with equal times need a fixed order
    // too; the id settles it by UTF-16 code units.
    std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      if (*entries[a]->takenAt != *entries[b]->takenAt) return *entries[a]->takenAt < *entries[b]->takenAt;
      return utf16::less(entries[a]->id, entries[b]->id);
    });
    for (std::size_t k = 0; k < members.size(); ++k) {
      for (std::size_t l = k + 1; l < members.size() && l - k <= 200; ++l) {
        const auto apart = *entries[members[l]]->takenAt - *entries[members[k]]->takenAt;
        // The members are sorted by time, so the difference is never negative and one upper limit
        // is enough.
        if (std::chrono::duration_cast<std::chrono::microseconds>(apart).count() <= 3'000'000 &&
            closeAndAlike(members[k], members[l])) {
          join(members[k], members[l]);
        }
      }
    }
  }
  // Returns -1 for an unknown or empty size, which ranks below every real one. The width is
  // widened before multiplying so that the product is computed in 64 bits.
  const auto pixels = [&](const AlbumMediaItem& item) -> std::int64_t {
    if (!sizes || !sizes->contains(item.id)) return -1;
    const auto size = sizes->at(item.id);
    return size.width > 0 && size.height > 0 ? std::int64_t{size.width} * size.height : -1;
  };
  // Carries what the sorting of the groups needs beyond the group itself: whether all members
  // share one hash, and the lowest index among them as the last tie-break.
  struct Built {
    SimilarMediaGroup group;
    bool singleHash;
    std::size_t smallest;
  };
  std::vector<Built> built;
  // Labels are always indexes below n, so trying every index meets each component once; labels
  // given up in a join find no members.
  for (std::size_t root = 0; root < n; ++root) {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < n; ++i) {
      if (component[i] == root) members.push_back(i);
    }
    if (members.size() < 2) continue;
    std::vector<AlbumMediaItem> groupItems;
    bool singleHash = true;
    for (const auto i : members) {
      groupItems.push_back(*entries[i]);
      singleHash = singleHash && hashes[i] == hashes[members.front()];
    }
    // Puts the picture to keep first: most pixels, then the larger file, the earlier date, dated
    // before undated, the shorter path, and last the path and id themselves. Two dated pictures
    // with the same time fall through to the path rules.
    std::stable_sort(groupItems.begin(), groupItems.end(), [&](const AlbumMediaItem& a, const AlbumMediaItem& b) {
      if (pixels(a) != pixels(b)) return pixels(a) > pixels(b);
      if (a.sizeBytes != b.sizeBytes) return a.sizeBytes > b.sizeBytes;
      if (a.takenAt && b.takenAt && *a.takenAt != *b.takenAt) return *a.takenAt < *b.takenAt;
      if (a.takenAt.has_value() != b.takenAt.has_value()) return a.takenAt.has_value();
      if (utf16::length(a.path) != utf16::length(b.path)) return utf16::length(a.path) < utf16::length(b.path);
      if (a.path != b.path) return utf16::less(a.path, b.path);
      return utf16::less(a.id, b.id);
    });
    std::int64_t bytes = 0;
    // Starts at 1 because the first picture stays and frees nothing.
    for (std::size_t i = 1; i < groupItems.size(); ++i) bytes += groupItems[i].sizeBytes;
    built.push_back({{SimilarityKind::nearIdentical, std::move(groupItems), bytes}, singleHash, members.front()});
  }
  // Groups of one hash come first, then those that free the most bytes; the id of the kept picture
  // breaks ties.
  std::sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
    if (a.singleHash != b.singleHash) return a.singleHash;
    if (a.group.reclaimableBytes != b.group.reclaimableBytes)
      return a.group.reclaimableBytes > b.group.reclaimableBytes;
    if (a.group.items.front().id != b.group.items.front().id) {
      return utf16::less(a.group.items.front().id, b.group.items.front().id);
    }
    return a.smallest < b.smallest;
  });
  std::vector<SimilarMediaGroup> out;
  for (auto& b : built) out.push_back(std::move(b.group));
  return out;
}

// Random pictures that exercise every rule: families of hashes a few bits
// apart (some sharing no band), repeated hashes, flat hashes, a band shared
// by more than 200 distinct hashes, bursts within and beyond 3 s, shapes
// that agree or not, sizes, dates and path lengths that tie.
struct RandomLibrary {
  std::vector<AlbumMediaItem> items;
  HashById hashes;
  PixelSizeById sizes;

  explicit RandomLibrary(std::uint32_t seed) {
    std::mt19937_64 random(seed);
    // Uses the plain remainder rather than a standard distribution, whose results may differ
    // between libraries. The same seed replays the same numbers, so a failing seed can be run
    // again.
    const auto below = [&](std::uint64_t n) { return random() % n; };
    const PixelSize shapes[] = {{4000, 3000}, {3000, 4000}, {1600, 1200}, {0, 0}, {1000, 1000}, {4400, 3000}};
    std::vector<std::uint64_t> bases;
    for (int i = 0; i < 60; ++i) bases.push_back(random());
    // One band shared by 230 distinct hashes: its bucket is skipped.
    for (int i = 0; i < 230; ++i) bases.push_back(0x5a5a000000000000ULL | (random() >> 16));
    // Two hashes at the edge of being ignored: five ones are just enough, four zeros are one too
    // few. The random flips below move pictures across that edge in both directions.
    bases.push_back(0x1fULL);
    bases.push_back(~0xfULL);
    const std::int64_t start = 1'600'000'000'000'000;
    for (int i = 0; i < 900; ++i) {
      AlbumMediaItem item;
      item.albumId = "al" + std::to_string(below(4));
      // The running number keeps every path, and so every id, unique; the random folder spreads
      // pictures of one album over several folders.
      item.relativePath = "p" + std::to_string(below(3)) + "/" + std::to_string(i) + ".jpg";
      item.id = item.albumId + "::" + item.relativePath;
      item.path = "/photos/" + item.albumId + "/" + item.relativePath;
      item.sizeBytes = std::int64_t(1000 * (1 + below(5)));
      // About a third stay undated. The others fall on half-second steps within 41 seconds, so
      // equal times and gaps of exactly 3 seconds both turn up.
      if (below(3) != 0) {
        item.takenAt = localtime::Moment(
            std::chrono::microseconds(start + std::int64_t(below(40)) * 1'000'000 + std::int64_t(below(3)) * 500'000));
      }
      if (below(10) != 0) {
        std::uint64_t bits = bases[below(bases.size())];
        // Up to ten flips, around the limit of eight. A position drawn twice flips back, so the
        // real distance can be smaller than the number of flips.
        const auto flips = below(11);
        for (std::uint64_t f = 0; f < flips; ++f) bits ^= std::uint64_t{1} << below(64);
        hashes[item.id] = PerceptualHash::fromBits(bits);
      }
      if (below(4) != 0) sizes[item.id] = shapes[below(std::size(shapes))];
      items.push_back(std::move(item));
    }
  }
};

TEST(GroupNearDuplicates, GivesWhatEveryPairUnderTheRulesGives) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const RandomLibrary library(seed);
    for (const bool withSizes : {false, true}) {
      const auto* sizes = withSizes ? &library.sizes : nullptr;
      const auto groups = groupNearDuplicates(library.items, library.hashes, sizes);
      const auto expected = groupEveryPair(library.items, library.hashes, sizes);
      // Stops the test on a difference, which also guarantees that both lists have the same length
      // before the loop below indexes them together. The check for emptiness then rules out
      // agreement on nothing.
      ASSERT_EQ(idsOf(groups), idsOf(expected)) << "seed " << seed << (withSizes ? " with sizes" : "");
      ASSERT_FALSE(groups.empty()) << seed;
      for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].reclaimableBytes, expected[g].reclaimableBytes) << seed << " group " << g;
        EXPECT_EQ(groups[g].kind, SimilarityKind::nearIdentical);
      }
    }
  }
}

TEST(WithoutExactKeepers, DropsTheKeepersOfExactGroupsFromTheRemovable) {
  const auto a = item("a.jpg", 100);
  const auto b = item("b.jpg", 100);
  const auto c = item("c.jpg", 300);
  const auto d = item("d.jpg", 50);
  // The first item of an exact group is the one it keeps, here a, so no near group may offer a for
  // removal.
  const std::vector<SimilarMediaGroup> exact = {{SimilarityKind::identical, {a, b}, 100}};
  const std::vector<SimilarMediaGroup> near = {{SimilarityKind::nearIdentical, {c, a}, 100},
                                               {SimilarityKind::nearIdentical, {c, a, d}, 150},
                                               {SimilarityKind::nearIdentical, {a, d}, 50}};
  // The first group loses a, has only c left and disappears. The second shrinks to c and d and
  // frees just d's 50 bytes. The third is unchanged because a is the picture it keeps itself.
  const auto kept = withoutExactKeepers(near, exact);
  EXPECT_EQ(idsOf(kept), (Groups{{"al::c.jpg", "al::d.jpg"}, {"al::a.jpg", "al::d.jpg"}}));
  EXPECT_EQ(kept[0].reclaimableBytes, 50);
  EXPECT_EQ(idsOf(withoutExactKeepers(near, {})), idsOf(near));
}

}  // namespace
}  // namespace lumarex
