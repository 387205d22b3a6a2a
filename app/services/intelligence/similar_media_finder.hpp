#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/album_media_item.hpp"
#include "models/intelligence/perceptual_hash.hpp"

// Groups of pictures that look alike, from their perceptual hashes. Far
// fewer than all pairs are compared: pictures with identical hashes, with a
// 16-bit band in common, or of one album taken within seconds of each
// other; a pair joins when its hashes differ in at most 8 bits and the
// pictures have about the same shape. Approximate by design: two hashes 6
// to 8 bits apart whose differences touch all four bands share no band and
// join only as a burst or through a third picture.
namespace lumarex {

enum class SimilarityKind { identical, nearIdentical };

// A group of identical or look-alike items, the copy that stays first.
struct SimilarMediaGroup {
  SimilarityKind kind = SimilarityKind::nearIdentical;
  std::vector<AlbumMediaItem> items;
  // The bytes of every item but the first.
  std::int64_t reclaimableBytes = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

using HashById = std::unordered_map<std::string, PerceptualHash>;
using PixelSizeById = std::unordered_map<std::string, PixelSize>;

// The tuning of the grouping.
namespace near_duplicates {
inline constexpr int kMaxDistance = 8;
// min(ones, zeros) of a usable hash must be above this: flatter pictures
// hash alike whatever they show.
inline constexpr int kFlatBits = 4;
inline constexpr std::size_t kMaxBucket = 200;
inline constexpr int kBurstLookAhead = 200;
inline constexpr std::int64_t kBurstMicroseconds = 3'000'000;
inline constexpr double kAspectTolerance = 1.1;
}  // namespace near_duplicates

// True when either size is missing or not positive, else when the larger
// width-to-height ratio is at most 1.1 times the smaller.
bool aspectRatiosAgree(const std::optional<PixelSize>& a, const std::optional<PixelSize>& b);

// More pixels first (unknown counts as fewer than any), then the larger
// file, the earlier capture date (a dated item first), the shorter path, the
// path and the id that sort first (texts by UTF-16 code units).
std::vector<AlbumMediaItem> nearDuplicateKeeperFirst(std::vector<AlbumMediaItem> items,
                                                     const PixelSizeById* pixelSizeById);

// The near-identical groups among `items`: groups of one hash first, then
// by reclaimable bytes, largest first, then by the first item's id.
// `pixelSizeById` may be null. Pure.
std::vector<SimilarMediaGroup> groupNearDuplicates(const std::vector<AlbumMediaItem>& items, const HashById& hashById,
                                                   const PixelSizeById* pixelSizeById);

// The near groups without the keepers of the exact groups among their
// removable items: a byte-identical copy that stays is never offered for
// removal as a look-alike. A group left with fewer than two items goes.
std::vector<SimilarMediaGroup> withoutExactKeepers(std::vector<SimilarMediaGroup> nearGroups,
                                                   const std::vector<SimilarMediaGroup>& exactGroups);

}  // namespace lumarex
