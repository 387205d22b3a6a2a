#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location.hpp"
#include "services/intelligence/media_location_indexer.hpp"

namespace lumarex {

// What the occasions screen reaches of the app: the library, the location
// index and its indexer, the detection cache, the scan marks, the settings
// and the thumbnail cache. The composition root's objects in the app, fakes
// in tests.
struct OccasionsLoadingPorts {
  using Locations = std::unordered_map<std::string, MediaLocation>;

  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  // The next load scans the album folders again.
  std::function<Task<void>()> forgetLibraryListing;
  std::function<Task<Locations>(std::vector<AlbumMediaItem>)> readLocations;
  std::function<Task<MediaLocationIndexProgress>(std::vector<AlbumMediaItem>, std::function<bool()>,
                                                 std::function<void(MediaLocationIndexProgress)>)>
      indexLocations;
  std::function<Task<std::optional<CachedOccasions>>(std::string fingerprint)> readCache;
  std::function<Task<void>(CachedOccasions)> writeCache;
  std::function<Task<void>()> clearCache;
  // Of the scan mark "occasions".
  std::function<Task<std::optional<LibraryScanMark>>()> readMark;
  std::function<Task<void>(LibraryScanMark)> writeMark;
  std::function<Task<void>()> clearMark;
  // The stored home override; missing when there is no settings store.
  std::function<std::optional<HomeLocation>()> homeOverride;
  // Stores the home override, or removes it with none.
  std::function<Task<void>(std::optional<HomeLocation>)> setHomeOverride;
  std::function<Task<void>(std::vector<std::string>)> rememberTrips;
  // Warms cover thumbnails; nobody waits for it.
  std::function<void(std::vector<LocalImagePrewarmRequest>)> prewarmThumbnails;
  std::function<localtime::Moment()> now;
};

// The library's items and their location records as the last load read them.
struct OccasionsLibrary {
  std::vector<AlbumMediaItem> items;
  OccasionsLoadingPorts::Locations records;
};

// The working half of the occasions screen: loads the library and its
// location records, reuses the cached detection while its fingerprint fits
// the library, else detects home and occasions and caches the result, and
// publishes the occasions that have at least one located item. After a load
// it has the photographs without a location record (and, before the first
// complete pass, those with a position but no place name) indexed, and then
// works the occasions out again with the new positions; a complete pass
// writes the scan mark "occasions", so later visits index only new
// photographs.
//
// Owned by the screen: its tasks run in its own scope and end with it, so a
// screen that goes mid-load or mid-indexing changes nothing afterwards (a
// running indexer stops at its next check and no mark is written). Lives on
// the loop's thread; notifies once per published change.
class OccasionsLoading : public ChangeNotifier {
 public:
  static constexpr std::size_t kMaxCoverPrewarms = 40;
  static constexpr std::int64_t kProgressStep = 50;

  explicit OccasionsLoading(OccasionsLoadingPorts ports);
  ~OccasionsLoading() override;

  // Starts `load` in the holder's own scope.
  void start(bool recompute = false);
  // Single-flight: returns at once while a load runs. Then indexes what is
  // pending, once per visit or rescan.
  Task<void> load(bool recompute = false);
  // The header's refresh: only while neither loading nor indexing.
  Task<void> rescan();
  // The banner's stop: the run ends at its next check, writes no mark, and
  // the occasions are worked out with what it got so far.
  void stopIndexing();
  // Stores the user's home (or none, to detect it again), forgets the
  // cached detection and works the occasions out anew, showing the scanning
  // state meanwhile. False when dropped because a load runs.
  Task<bool> chooseHome(std::optional<HomeLocation> home);

  // None while scanning (before the first publish, and after a home choice).
  const std::optional<std::vector<MediaOccasion>>& occasions() const { return occasions_; }
  const std::optional<HomeLocation>& home() const { return home_; }
  // The last load failed; the screen offers a retry rather than claim the
  // library has nothing to group.
  bool loadFailed() const { return loadFailed_; }
  bool loading() const { return loading_; }
  bool indexing() const { return indexing_; }
  std::int64_t indexedDone() const { return indexedDone_; }
  std::int64_t indexedTotal() const { return indexedTotal_; }
  const std::unordered_map<std::string, AlbumMediaItem>& itemsById() const { return itemsById_; }
  const std::map<std::string, std::string>& countryNames() const { return countryNames_; }
  std::int64_t itemCount() const { return itemCount_; }
  bool anyLocated() const { return anyLocated_; }
  const std::optional<OccasionsLibrary>& lastLibrary() const { return lastLibrary_; }
  const std::vector<AlbumMediaItem>& pending() const { return pending_; }

  // The detection's inputs for these items and records.
  static std::vector<OccasionInput> inputsFor(const std::vector<AlbumMediaItem>& items,
                                              const OccasionsLoadingPorts::Locations& records);

 private:
  struct Published {
    std::unordered_map<std::string, AlbumMediaItem> itemsById;
    std::map<std::string, std::string> countryNames;
    std::optional<HomeLocation> home;
    std::int64_t itemCount = 0;
    std::int64_t locatedCount = 0;
    std::vector<MediaOccasion> occasions;
  };

  Task<void> reload(bool recompute);
  Task<std::vector<AlbumMediaItem>> pendingFor(const std::vector<AlbumMediaItem>& images,
                                               const OccasionsLoadingPorts::Locations& records);
  Task<void> publish(Published published);
  void prewarmCovers();
  Task<std::optional<CachedOccasions>> readCache(std::string fingerprint);
  Task<void> writeCache(CachedOccasions cached);
  Task<void> clearCache();
  Task<void> indexLocations();
  Task<void> writeMark(localtime::Moment at);
  void changed();

  OccasionsLoadingPorts ports_;
  std::uint64_t generation_ = 0;
  bool indexing_ = false;
  std::int64_t indexedDone_ = 0;
  std::int64_t indexedTotal_ = 0;
  std::int64_t lastShownDone_ = 0;
  std::vector<AlbumMediaItem> pending_;
  bool markFound_ = false;
  bool rescanRequested_ = false;
  bool indexingTried_ = false;
  std::unordered_map<std::string, AlbumMediaItem> itemsById_;
  std::map<std::string, std::string> countryNames_;
  std::optional<std::vector<MediaOccasion>> occasions_;
  std::optional<HomeLocation> home_;
  std::optional<OccasionsLibrary> lastLibrary_;
  bool loading_ = false;
  bool loadFailed_ = false;
  std::int64_t itemCount_ = 0;
  bool anyLocated_ = false;
  TaskScope tasks_;
};

}  // namespace lumarex
