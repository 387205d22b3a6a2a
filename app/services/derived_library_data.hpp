#pragma once

#include <functional>

#include "core/task.hpp"

namespace lumarex {

class LibraryScanMarks;
class MediaHashRepository;
class MediaLocationRepository;
class MediaOccasionCache;
class MediaViewCountRepository;

// The stores whose contents the library derives from the media and can
// derive again.
struct DerivedLibraryStores {
  MediaOccasionCache& occasions;
  MediaLocationRepository& places;
  LibraryScanMarks& scanMarks;
  MediaViewCountRepository& viewCounts;
  MediaHashRepository& hashes;
};

// Clears every derived store and then the trips settings (`forgetTrips`,
// the settings' own step), at sign-out. Never fails: a step that fails is
// logged and the next one runs.
Task<void> clearDerivedLibraryData(DerivedLibraryStores stores, std::function<Task<void>()> forgetTrips);

}  // namespace lumarex
