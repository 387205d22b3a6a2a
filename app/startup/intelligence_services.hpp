#pragma once

namespace lumarex {

class LibraryScanMarks;
class MediaHashRepository;
class MediaLocationRepository;
class MediaOccasionCache;
class MediaViewCountRepository;
class PlaceList;

// The library's intelligence as the screens reach it: the stores of what the
// library derives from its media (owned by the library area, which empties
// them at sign-out), the one view-count store the viewer and the screens
// that read counts share, and the offline place list, read once on first use.
struct IntelligenceServices {
  MediaOccasionCache& occasions;
  MediaLocationRepository& places;
  LibraryScanMarks& scanMarks;
  MediaHashRepository& hashes;
  MediaViewCountRepository& viewCounts;
  PlaceList& placeList;
};

}  // namespace lumarex
