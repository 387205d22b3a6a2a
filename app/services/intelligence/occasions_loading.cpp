/*
 * Turns the library's media list and location records into occasions, from a cached result or by
 * detection on a worker, and hands them to listeners together with lookup tables. A load runs
 * `reload`, which fills `pending_` and ends in `publish`; after it `indexLocations` may index what
 * is pending and load once more. The flags `loading_`, `indexing_` and `indexingTried_` keep these
 * rounds from overlapping or repeating, and `generation_` tells a running indexer whether it is
 * still wanted. Cache, scan mark and trip failures are logged and the work goes on, while
 * `Cancelled` is passed on.
 */
#include "services/intelligence/occasions_loading.hpp"

#include <algorithm>
#include <utility>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "models/intelligence/home_detection.hpp"
#include "models/intelligence/occasion_detection.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/intelligence/on_this_day.hpp"

namespace lumarex {

namespace {

// The pointer leads into `records`, so it holds only while that map lives and keeps the entry.
const MediaLocation* recordOf(const AlbumMediaItem& item, const OccasionsLoadingPorts::Locations& records) {
  const auto found = records.find(MediaLocationRepository::keyFor(item));
  return found == records.end() ? nullptr : &found->second;
}

}  // namespace

OccasionsLoading::OccasionsLoading(OccasionsLoadingPorts ports) : ports_(std::move(ports)) {}

OccasionsLoading::~OccasionsLoading() {
  // A running indexer that is still asked stops; the scope then ends it.
  ++generation_;
  // `tasks_` is the last member declared and so is also destroyed first, before the state its
  // tasks work on.
  tasks_.stopAll();
}

void OccasionsLoading::changed() {
  notifyListeners();
}

void OccasionsLoading::start(bool recompute) {
  tasks_.start(load(recompute), "Occasions: load failed");
}

std::vector<OccasionInput> OccasionsLoading::inputsFor(const std::vector<AlbumMediaItem>& items,
                                                       const OccasionsLoadingPorts::Locations& records) {
  return occasionInputsFor(items, records);
}

Task<void> OccasionsLoading::load(bool recompute) {
  if (loading_) co_return;
  loading_ = true;
  // Clears an earlier failure at once, so that a retry stops showing it while the new load still
  // runs.
  if (loadFailed_) {
    loadFailed_ = false;
    changed();
  }
  try {
    co_await reload(recompute);
    loadFailed_ = false;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: load failed", std::current_exception());
    loading_ = false;
    loadFailed_ = true;
    // Old occasions are dropped with the failure, so listeners never see both at once.
    occasions_.reset();
    changed();
    co_return;
  }
  // Must fall before `indexLocations`, which calls `load` again: with the flag still up, that
  // inner load would return at once and the new positions would go unused.
  loading_ = false;
  changed();
  co_await indexLocations();
}

Task<void> OccasionsLoading::reload(bool recompute) {
  // Read once, before the first wait, so that the fingerprint and the detection work from the same
  // home.
  const std::optional<HomeLocation> homeOverride = ports_.homeOverride ? ports_.homeOverride() : std::nullopt;
  std::vector<AlbumMediaItem> items = co_await ports_.loadAllMedia();
  OccasionsLoadingPorts::Locations records = co_await ports_.readLocations(items);

  std::vector<AlbumMediaItem> images;
  std::copy_if(items.begin(), items.end(), std::back_inserter(images),
               [](const AlbumMediaItem& item) { return item.type == AlbumMediaType::image; });
  // Worked out before the cache is tried, so a load answered from the cache still leaves
  // `indexLocations` its list.
  pending_ = co_await pendingFor(images, records);

  Published published;
  for (const AlbumMediaItem& item : items) published.itemsById.insert_or_assign(item.id, item);
  std::int64_t namedCount = 0;
  std::optional<localtime::Moment> newest;
  OccasionIdentity identity;
  for (const AlbumMediaItem& item : items) {
    identity.add(item.id, item.takenAt);
    if (item.takenAt && (!newest || *item.takenAt > *newest)) newest = item.takenAt;
    const MediaLocation* record = recordOf(item, records);
    if (record == nullptr) continue;
    // The two counts are separate: a record with coordinates but no place raises only
    // `locatedCount`. When indexing later names that place, `namedCount` goes up by one and the
    // fingerprint is made from different values.
    if (record->coordinates) ++published.locatedCount;
    if (const auto& place = record->place) {
      ++namedCount;
      if (!place->countryCode.empty() && !place->countryName.empty())
        published.countryNames.insert_or_assign(place->countryCode, place->countryName);
    }
  }
  published.itemCount = static_cast<std::int64_t>(items.size());
  const std::string fingerprint = occasionFingerprint(homeOverride, identity.value(), published.itemCount,
                                                      published.locatedCount, namedCount, newest);
  // Copies both, and has to come before the detection below, which moves `items` and `records`
  // away.
  lastLibrary_ = OccasionsLibrary{items, records};

  if (!recompute) {
    if (auto cached = co_await readCache(fingerprint)) {
      // One occasion naming an item that is gone rejects the whole cached result. An empty list of
      // occasions passes, so a library with nothing to group is not detected anew each time.
      const bool allThere = std::all_of(cached->occasions.begin(), cached->occasions.end(), [&](const auto& occasion) {
        return std::all_of(occasion.itemIds.begin(), occasion.itemIds.end(),
                           [&](const std::string& id) { return published.itemsById.contains(id); });
      });
      if (allThere) {
        published.home = std::move(cached->home);
        published.occasions = std::move(cached->occasions);
        co_await publish(std::move(published));
        co_return;
      }
    }
  }

  // Detection walks the whole library: off the loop's thread.
  auto detected = co_await onWorker([items = std::move(items), records = std::move(records), homeOverride] {
    const std::vector<OccasionInput> inputs = inputsFor(items, records);
    std::optional<HomeLocation> home = homeOverride ? homeOverride : detectHome(inputs);
    std::vector<MediaOccasion> occasions = detectOccasions(inputs, home);
    return std::pair(std::move(home), std::move(occasions));
  });
  published.home = std::move(detected.first);
  published.occasions = std::move(detected.second);
  // The full list is cached, before `publish` leaves out occasions without a located item; a later
  // cache hit goes through the same step and gives the same trips.
  co_await writeCache(CachedOccasions{published.occasions, published.home, fingerprint});
  co_await publish(std::move(published));
}

Task<std::vector<AlbumMediaItem>> OccasionsLoading::pendingFor(const std::vector<AlbumMediaItem>& images,
                                                               const OccasionsLoadingPorts::Locations& records) {
  std::vector<AlbumMediaItem> unread;
  std::vector<AlbumMediaItem> unnamed;
  for (const AlbumMediaItem& image : images) {
    const MediaLocation* record = recordOf(image, records);
    if (record == nullptr) {
      if (!image.path.empty()) unread.push_back(image);
    } else if (record->coordinates && !record->place) {
      unnamed.push_back(image);
    }
  }
  markFound_ = false;
  if (!rescanRequested_ && ports_.readMark) markFound_ = (co_await ports_.readMark()).has_value();
  // With 3 unread and 2 unnamed images, no mark gives 5 pending, the unread first; a found mark
  // gives 3. A requested rescan skips reading the mark and so counts as having none.
  if (!markFound_) unread.insert(unread.end(), unnamed.begin(), unnamed.end());
  co_return unread;
}

Task<void> OccasionsLoading::publish(Published published) {
  std::vector<std::string> tripIds;
  std::vector<MediaOccasion> shown;
  for (MediaOccasion& occasion : published.occasions) {
    // Comes before the filter and the move: a trip with no located item is still remembered,
    // though not shown.
    if (occasion.kind == OccasionKind::trip) tripIds.push_back(occasion.id);
    if (occasion.locatedCount >= 1) shown.push_back(std::move(occasion));
  }
  itemsById_ = std::move(published.itemsById);
  countryNames_ = std::move(published.countryNames);
  itemCount_ = published.itemCount;
  anyLocated_ = published.locatedCount > 0;
  occasions_ = std::move(shown);
  home_ = std::move(published.home);
  // Told only once every published member is replaced, so listeners see one consistent set.
  changed();
  prewarmCovers();
  if (!ports_.rememberTrips) co_return;
  try {
    co_await ports_.rememberTrips(std::move(tripIds));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: trips not remembered", std::current_exception());
  }
}

void OccasionsLoading::prewarmCovers() {
  if (!occasions_ || occasions_->empty() || !ports_.prewarmThumbnails) return;
  std::vector<LocalImagePrewarmRequest> requests;
  for (const MediaOccasion& occasion : *occasions_) {
    // Limits requests, not occasions: one whose cover has no path uses up none of the 40.
    if (requests.size() >= kMaxCoverPrewarms) break;
    for (const std::string& id : occasion.itemIds) {
      const auto found = itemsById_.find(id);
      if (found == itemsById_.end()) continue;
      if (!found->second.path.empty()) requests.push_back({found->second.path});
      // The first item still in the library decides, with or without a path, so each occasion
      // gives at most one request.
      break;
    }
  }
  if (!requests.empty()) ports_.prewarmThumbnails(std::move(requests));
}

// A failed read counts as a miss, and `reload` then detects.
Task<std::optional<CachedOccasions>> OccasionsLoading::readCache(std::string fingerprint) {
  if (!ports_.readCache) co_return std::nullopt;
  try {
    co_return co_await ports_.readCache(std::move(fingerprint));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: cache not read", std::current_exception());
  }
  co_return std::nullopt;
}

Task<void> OccasionsLoading::writeCache(CachedOccasions cached) {
  if (!ports_.writeCache) co_return;
  try {
    co_await ports_.writeCache(std::move(cached));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: cache not written", std::current_exception());
  }
}

Task<void> OccasionsLoading::clearCache() {
  if (!ports_.clearCache) co_return;
  try {
    co_await ports_.clearCache();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: cache not cleared", std::current_exception());
  }
}

Task<void> OccasionsLoading::writeMark(localtime::Moment at) {
  if (!ports_.writeMark) co_return;
  try {
    co_await ports_.writeMark(LibraryScanMark{at});
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: scan mark not written", std::current_exception());
  }
}

Task<void> OccasionsLoading::indexLocations() {
  if (indexingTried_) co_return;
  if (pending_.empty()) {
    // Nothing is pending and a mark exists, so the one try stays unused for a later load that does
    // find new images.
    if (markFound_) co_return;
    indexingTried_ = true;
    rescanRequested_ = false;
    co_await writeMark(ports_.now());
    co_return;
  }
  if (!ports_.indexLocations) co_return;
  indexingTried_ = true;
  // The run keeps its own number; `stopIndexing` or the destructor raises `generation_`, and the
  // stop check then answers true.
  const std::uint64_t run = ++generation_;
  const localtime::Moment startedAt = ports_.now();
  indexing_ = true;
  indexedTotal_ = static_cast<std::int64_t>(pending_.size());
  indexedDone_ = 0;
  lastShownDone_ = 0;
  changed();
  bool finished = false;
  try {
    co_await ports_.indexLocations(
        std::exchange(pending_, {}), [this, run] { return generation_ != run; },
        [this](MediaLocationIndexProgress progress) {
          // With a report for each of 120 items, listeners are told at 50, 100 and 120: the last
          // one passes although only 20 were added.
          if (progress.done - lastShownDone_ < kProgressStep && progress.done < progress.total) return;
          indexedDone_ = lastShownDone_ = progress.done;
          indexedTotal_ = progress.total;
          changed();
        });
    finished = true;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Occasions: place indexing failed", std::current_exception());
  }
  indexing_ = false;
  changed();
  // A stopped run can also return normally, so the number is compared too before the mark is
  // written.
  if (finished && generation_ == run) {
    rescanRequested_ = false;
    co_await writeMark(startedAt);
  }
  // Runs after a stopped or failed pass as well, to use what was stored. `indexingTried_` is up by
  // now, so this load does not index again.
  co_await load(true);
}

void OccasionsLoading::stopIndexing() {
  ++generation_;
  if (!indexing_) return;
  indexing_ = false;
  changed();
}

Task<void> OccasionsLoading::rescan() {
  if (indexing_ || loading_) co_return;
  if (ports_.forgetLibraryListing) co_await ports_.forgetLibraryListing();
  // Makes `pendingFor` ignore the mark, and stays up until a completed pass writes a new one.
  rescanRequested_ = true;
  indexingTried_ = false;
  if (ports_.clearMark) co_await ports_.clearMark();
  co_await load(true);
}

Task<bool> OccasionsLoading::chooseHome(std::optional<HomeLocation> home) {
  if (loading_) co_return false;
  if (ports_.setHomeOverride) co_await ports_.setHomeOverride(std::move(home));
  co_await clearCache();
  occasions_.reset();
  home_.reset();
  loadFailed_ = false;
  changed();
  // Comes after the override is stored, because `reload` reads it back. The load is not awaited:
  // true means it was started, not that it is done.
  start(true);
  co_return true;
}

}  // namespace lumarex
