#pragma once

namespace lumarex {

class LibraryScanMarks;
class MediaHashRepository;
class MediaLocationIndexer;
class MediaLocationRepository;
class MediaOccasionCache;
class MediaViewCountRepository;
class PlaceList;

// The library's intelligence as the screens reach it: the stores of what the
// library derives from its media (owned by the library area, which empties
// them at sign-out), the one view-count store the viewer and the screens
// that read counts share, the offline place list, read once on first use,
// and the indexer that fills the location store from it.
struct IntelligenceServices {
  MediaOccasionCache& occasions;
  MediaLocationRepository& places;
  LibraryScanMarks& scanMarks;
  MediaHashRepository& hashes;
  MediaViewCountRepository& viewCounts;
  PlaceList& placeList;
  // Names the photographs' places into `places`; the occasions screen runs
  // it over the library.
  MediaLocationIndexer& locationIndexer;
};

}  // namespace lumarex
