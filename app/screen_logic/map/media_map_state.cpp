/*
 * Drives a photo map from library to pins: a load reads the images and their stored positions,
 * places the ones that can be drawn, groups them for the current zoom level and then has the
 * images still lacking data indexed. Two counters keep overlapping work apart: generation_ belongs
 * to the indexing run and regroupRun_ to the grouping, and a coroutine that resumes with an older
 * number drops its result. Groups are replaced wholesale, so the selection is kept as an item id
 * and looked up again in the current groups. Failures of the ports are logged and degraded, while
 * Cancelled is rethrown so that the owning scope can end the task.
 */
#include "screen_logic/map/media_map_state.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/worker_lanes.hpp"
#include "repositories/media_location_repository.hpp"

namespace lumarex {

namespace {

// The pointer aims into `records`, so it holds only as long as that map lives and keeps the entry.
const MediaLocation* recordOf(const AlbumMediaItem& item, const MediaMapPorts::Locations& records) {
  const auto found = records.find(MediaLocationRepository::keyFor(item));
  return found == records.end() ? nullptr : &found->second;
}

}  // namespace

std::vector<PlacedMedia> placedFrom(const std::vector<AlbumMediaItem>& images,
                                    const MediaMapPorts::Locations& records) {
  std::vector<PlacedMedia> placed;
  for (const AlbumMediaItem& image : images) {
    const MediaLocation* record = recordOf(image, records);
    // A record without a position, or with one off the map, is no pin.
    if (record == nullptr || !record->coordinates || !MediaLocation::mappable(*record->coordinates)) continue;
    placed.push_back(PlacedMedia{image, *record->coordinates, record->place});
  }
  return placed;
}

// Walking `all` rather than `ids` gives the library's order; an id that is no longer in the
// library drops out, and a repeated id adds nothing.
std::vector<AlbumMediaItem> mapPlaceItems(const std::vector<AlbumMediaItem>& all, const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  std::vector<AlbumMediaItem> out;
  for (const AlbumMediaItem& item : all)
    if (wanted.contains(item.id)) out.push_back(item);
  return out;
}

MediaMapLabelText mediaMapLabelText(const MediaMapPlace& place,
                                    const std::function<std::string(const AlbumMediaItem&)>& albumTitleOf,
                                    const AppLocalizations& texts) {
  // A subtitle in the result means the title is a town and the album text has moved to the
  // subtitle; without one the title itself is the album text.
  const PlaceTitle title = placeTitle(
      place.items,
      [&](const PlacedMedia& placed) { return albumTitleOf ? albumTitleOf(placed.item()) : std::string(); },
      [](const PlacedMedia& placed) { return placed.place(); });
  const bool town = title.subtitle.has_value();
  std::string album = town ? *title.subtitle : title.title;
  if (album.empty()) album = texts.mapPlaceUntitled();
  // The suffix for further albums goes on after the untitled fallback, so a place with an empty
  // album name and two other albums still reads as the untitled text plus two others.
  if (title.otherAlbums > 0) album = texts.mapPlaceTitleWithOthers(album, title.otherAlbums);
  MediaMapLabelText out;
  out.title = town ? title.title : album;
  if (town) out.subtitle = album;
  out.detail =
      texts.mapPlacePhotoCount(static_cast<std::int64_t>(place.items.size())) + " · " + texts.mapPlaceOpenHint();
  return out;
}

std::vector<MediaMapPlace> groupPlacedMedia(const std::vector<PlacedMedia>& placed, int level) {
  return groupIntoPlaces(
      placed, [](const PlacedMedia& one) { return one.position(); }, level);
}

MediaMapState::MediaMapState(MediaMapPorts ports) : ports_(std::move(ports)) {
  if (!ports_.regroup) {
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's own frame. The shared pointer moves on into the worker's job and keeps the list
    // alive there even when setPlaced replaces placed_ meanwhile.
    ports_.regroup = [](std::shared_ptr<const std::vector<PlacedMedia>> placed,
                        int level) -> Task<std::vector<MediaMapPlace>> {
      co_return co_await onWorker([placed = std::move(placed), level] { return groupPlacedMedia(*placed, level); });
    };
  }
}

MediaMapState::~MediaMapState() {
  // A running indexer that is still asked stops; the scope then ends it.
  ++generation_;
  tasks_.stopAll();
}

void MediaMapState::start() {
  tasks_.start(load(), "Map: load failed");
}

std::vector<AlbumMediaItem> MediaMapState::pendingFor(const std::vector<AlbumMediaItem>& images,
                                                      const MediaMapPorts::Locations& records, bool markSeen) {
  // Two lists keep the order: images without a record come first, those merely lacking a place
  // name after them. A record without coordinates lands in neither, so an image already found to
  // have no position is not read again.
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
  if (!markSeen) unread.insert(unread.end(), unnamed.begin(), unnamed.end());
  return unread;
}

Task<void> MediaMapState::load() {
  // Everything runs on one thread and nothing suspends between this test and the assignment, so
  // two callers cannot both get through.
  if (loading_) co_return;
  loading_ = true;
  fitWanted_ = true;
  try {
    co_await loadOnce();
  } catch (const Cancelled&) {
    loading_ = false;
    throw;
  } catch (...) {
    // The steps degrade their own failures; this is a fault of ours.
    log::failure("Map: load failed", std::current_exception());
    // Pins from an earlier load stay up; only a first load gets an empty list, so that placed()
    // stops answering null.
    loadFailed_ = true;
    if (!placed_) setPlaced({});
  }
  loading_ = false;
  notifyListeners();
  // Indexing starts after loading_ is cleared, so the screen can leave its loading state while the
  // slower run goes on. A stop() called by a listener just above has cleared indexing_, and the
  // run is then skipped.
  if (indexing_) co_await index();
}

// `failed` is only ever raised here, not reset, so the caller must start it at false. The empty
// map returned on failure looks like a library without records; the flag is what tells them apart.
Task<MediaMapPorts::Locations> MediaMapState::readRecords(const std::vector<AlbumMediaItem>& images, bool& failed) {
  try {
    co_return co_await ports_.readLocations(images);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Map: stored locations not read", std::current_exception());
    failed = true;
  }
  co_return MediaMapPorts::Locations{};
}

Task<void> MediaMapState::loadOnce() {
  bool failed = false;
  std::vector<AlbumMediaItem> items;
  try {
    items = co_await ports_.loadAllMedia();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Map: library not read", std::current_exception());
    failed = true;
  }
  std::vector<AlbumMediaItem> images;
  std::copy_if(items.begin(), items.end(), std::back_inserter(images),
               [](const AlbumMediaItem& item) { return item.type == AlbumMediaType::image; });
  MediaMapPorts::Locations known;
  if (!failed) known = co_await readRecords(images, failed);

  bool markSeen = false;
  // A rescan does not ask for the mark at all, so it looks up missing place names even when
  // clearing the mark failed. An unreadable mark likewise counts as absent, which costs extra
  // indexing but loses nothing.
  if (!failed && !rescanning_ && ports_.readMark) {
    try {
      markSeen = (co_await ports_.readMark()).has_value();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      log::failure("Map: scan mark not read", std::current_exception());
    }
  }
  // What could not be read is shown as an empty map, but nothing is indexed
  // or marked on its account.
  std::vector<AlbumMediaItem> pending = failed ? std::vector<AlbumMediaItem>{} : pendingFor(images, known, markSeen);

  // From here to the notification nothing suspends, so listeners see flags, counters and pins of
  // the same load.
  loadFailed_ = failed;
  markSeen_ = markSeen;
  images_ = std::move(images);
  pending_ = std::move(pending);
  indexing_ = !pending_.empty();
  total_ = static_cast<int>(pending_.size());
  done_ = 0;
  lastShownDone_ = 0;
  setPlaced(placedFrom(images_, known));
  notifyListeners();

  // With nothing pending no indexing run will follow to write the mark, so it is written here; an
  // empty library that was read successfully takes this path too.
  if (!failed && pending_.empty() && !markSeen_) {
    rescanning_ = false;
    co_await writeMark(ports_.now());
  }
}

Task<void> MediaMapState::index() {
  if (!indexing_) co_return;
  // Taking a new number also outdates an earlier run that is still going: its stop check turns
  // true and its progress reports are ignored.
  const std::uint64_t run = ++generation_;
  const localtime::Moment startedAt = ports_.now();
  bool completed = false;
  try {
    if (!ports_.indexLocations) throw std::runtime_error("no location indexer");
    co_await ports_.indexLocations(
        pending_, [this, run] { return generation_ != run; },
        [this, run](MediaLocationIndexProgress progress) {
          if (generation_ != run) return;
          // Progress is passed on in steps of kProgressStep, and at the end whatever the step.
          // With a total of 120 reported one by one, listeners hear of 50, 100 and 120.
          if (progress.done - lastShownDone_ < kProgressStep && progress.done < progress.total) return;
          done_ = lastShownDone_ = progress.done;
          total_ = progress.total;
          notifyListeners();
        });
    completed = true;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Map: place indexing failed", std::current_exception());
  }
  // Remembered before the read below suspends: a stop() during that read must not keep this run
  // from showing its results.
  const bool current = generation_ == run;
  // A stopped run still shows what it stored, unless another load has begun.
  if (current || (!loading_ && !indexing_)) {
    bool failed = false;
    const MediaMapPorts::Locations known = co_await readRecords(images_, failed);
    if (current) indexing_ = false;
    pending_.clear();
    setPlaced(placedFrom(images_, known));
    notifyListeners();
  }
  // The generation is compared afresh because a stop may have come during the read. A failed or
  // stopped run leaves the mark unwritten, so the next load still looks for missing place names.
  if (completed && generation_ == run) {
    rescanning_ = false;
    co_await writeMark(startedAt);
  }
}

void MediaMapState::stop() {
  ++generation_;
  if (!indexing_) return;
  indexing_ = false;
  notifyListeners();
}

Task<void> MediaMapState::rescan() {
  if (indexing_ || loading_) co_return;
  // The listing has to be forgotten before load() asks for the library. A failure here is only
  // logged, and the rescan goes on with whatever listing it gets.
  if (ports_.forgetLibraryListing) {
    try {
      co_await ports_.forgetLibraryListing();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      log::failure("Map: library listing not forgotten", std::current_exception());
    }
  }
  rescanning_ = true;
  if (ports_.clearMark) {
    try {
      co_await ports_.clearMark();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      log::failure("Map: scan mark not cleared", std::current_exception());
    }
  }
  co_await load();
  rescanning_ = false;
}

Task<void> MediaMapState::writeMark(localtime::Moment at) {
  if (!ports_.writeMark) co_return;
  try {
    co_await ports_.writeMark(LibraryScanMark{at});
    // Set only after the port has finished, so a failed write leaves the state saying that there
    // is no mark.
    markSeen_ = true;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Map: scan mark not written", std::current_exception());
  }
}

// Swaps in a new list and groups it on the spot, so places_ matches placed_ on return. Pointers
// from selectedPlace() or placeOf() are invalid afterwards, and notifying is left to the caller.
void MediaMapState::setPlaced(std::vector<PlacedMedia> placed) {
  placed_ = std::make_shared<const std::vector<PlacedMedia>>(std::move(placed));
  // A regroup of the list before is stale now.
  const std::uint64_t run = ++regroupRun_;
  places_ = groupPlacedMedia(*placed_, level_);
  ++placesRevision_;
  // A selection whose photograph went is dropped.
  if (selectedId_ && selectedPlace() == nullptr) selectedId_.reset();
  // The bump above also discarded a regroup under way for the camera's level, so it is started
  // again on the new list.
  if (wantedLevel_ != level_) tasks_.start(regroup(run, wantedLevel_), "Map: regroup failed");
}

Task<void> MediaMapState::regroup(std::uint64_t run, int level) {
  std::vector<MediaMapPlace> places = co_await ports_.regroup(placed_, level);
  // A later level or a new list has been asked for since.
  if (run != regroupRun_) co_return;
  // After the swap the local `places` holds the old groups, which the job below takes over.
  std::swap(places_, places);
  ++placesRevision_;
  level_ = level;
  // The groups before hold a copy of every placed photograph: they are
  // freed on a worker rather than between two frames.
  WorkerLanes::process().pool(Lane::cpu).post([old = std::move(places)]() mutable { old = {}; }, Priority::prefetch);
  notifyListeners();
}

bool MediaMapState::takeFitRequest() {
  // The request survives an empty list: if a load places nothing and its indexing run then finds
  // positions, the fit is granted at that point.
  if (!fitWanted_ || !placed_ || placed_->empty()) return false;
  fitWanted_ = false;
  return true;
}

// Looks through all items of a group, not just the first, because a regroup can put the selected
// photograph anywhere in another group.
const MediaMapPlace* MediaMapState::selectedPlace() const {
  if (!selectedId_) return nullptr;
  for (const MediaMapPlace& place : places_) {
    for (const PlacedMedia& placed : place.items)
      if (placed.item().id == *selectedId_) return &place;
  }
  return nullptr;
}

const MediaMapPlace* MediaMapState::placeOf(const std::string& firstId) const {
  for (const MediaMapPlace& place : places_)
    if (place.items.front().item().id == firstId) return &place;
  return nullptr;
}

void MediaMapState::cameraChanged(int level) {
  // Camera values that map to the same grouping level end at the next line without any work.
  level = mapGroupingLevel(level);
  if (level == wantedLevel_) return;
  wantedLevel_ = level;
  // Whatever is on its way for another level is stale now.
  const std::uint64_t run = ++regroupRun_;
  if (!placed_) level_ = level;  // nothing to group yet
  // Say level 3 is shown, a regroup for 5 is running and the camera returns to 3: the bump above
  // makes the running one stale, and the groups on screen already fit.
  if (level == level_) return;
  tasks_.start(regroup(run, level), "Map: regroup failed");
}

std::optional<MediaMapPlace> MediaMapState::open(const std::string& firstId) {
  const MediaMapPlace* place = placeOf(firstId);
  if (place == nullptr) return std::nullopt;
  if (selectedId_ != firstId) {
    selectedId_ = firstId;
    notifyListeners();
  }
  // Returned as a copy, so the opened place outlives the next regroup.
  return *place;
}

std::optional<MediaMapPlace> MediaMapState::tapPin(const std::string& firstId) {
  const MediaMapPlace* place = placeOf(firstId);
  if (place == nullptr) return std::nullopt;
  // Both pointers aim into places_, so equal addresses mean the same group. The selected id need
  // not be the group's first: with "b" selected in a group led by "a", a tap on "a" opens it, and
  // open() moves the selection to "a".
  if (place == selectedPlace()) return open(firstId);
  selectedId_ = firstId;
  notifyListeners();
  return std::nullopt;
}

std::optional<MediaMapPlace> MediaMapState::doubleTapPin(const std::string& firstId) {
  return open(firstId);
}

std::optional<MediaMapPlace> MediaMapState::tapLabel() {
  const MediaMapPlace* place = selectedPlace();
  if (place == nullptr) return std::nullopt;
  // open() finds groups by their first item only, so the selected id itself might not be found.
  return open(place->items.front().item().id);
}

void MediaMapState::tapMap() {
  if (!selectedId_) return;
  selectedId_.reset();
  notifyListeners();
}

std::string MediaMapState::albumTitleOf(const AlbumMediaItem& item) const {
  return ports_.albumTitleForItem ? ports_.albumTitleForItem(item) : std::string();
}

}  // namespace lumarex
