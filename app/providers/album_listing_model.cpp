#include "providers/album_listing_model.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "models/album_cover_choice.hpp"
#include "models/media_order.hpp"
#include "providers/settings_provider.hpp"

namespace lumarex {

namespace {

// While a scan grows the listing, a new listing is made once the scan has
// added this share of it (1/8), or at the scan's end.
constexpr std::size_t kGrowthShare = 8;

std::int64_t wholeMillis(localtime::Moment moment) {
  return std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

AlbumListingModel::Items without(const AlbumListingModel::Items& items, const std::set<std::string>& ids) {
  AlbumListingModel::Items kept;
  kept.reserve(items.size());
  for (const auto& item : items) {
    if (!ids.contains(item.id)) kept.push_back(item);
  }
  return kept;
}

// The same records but those of `ids`, over the same blocks.
MediaItemOrder without(const MediaItemOrder& items, const std::set<std::string>& ids) {
  std::vector<const AlbumMediaItem*> kept;
  kept.reserve(items.size());
  for (const AlbumMediaItem* item : items.order()) {
    if (!ids.contains(item->id)) kept.push_back(item);
  }
  return MediaItemOrder(std::move(kept), items.blocks());
}

// The listing cache keeps instants in whole milliseconds while the scan reads
// them finer: a cached record and the scan's record of the same unchanged
// file count as the same record, so confirming a cached listing changes
// nothing on screen.
bool sameInstant(const std::optional<localtime::Moment>& a, const std::optional<localtime::Moment>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || wholeMillis(*a) == wholeMillis(*b);
}

bool sameItem(const AlbumMediaItem& a, const AlbumMediaItem& b) {
  if (&a == &b) return true;
  return a.id == b.id && a.path == b.path && a.sizeBytes == b.sizeBytes &&
         wholeMillis(a.modifiedAt) == wholeMillis(b.modifiedAt) && sameInstant(a.takenAt, b.takenAt) &&
         a.type == b.type && a.aspectRatio == b.aspectRatio && a.isFavorite == b.isFavorite &&
         a.fileName == b.fileName && a.relativePath == b.relativePath && a.albumId == b.albumId && a.tags == b.tags;
}

// Both lists hold the same records, index by index.
bool sameRecords(const MediaItemOrder& a, const MediaItemOrder& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameItem);
}

// A later list of the same scan holds the earlier one's items, the very
// same objects, in front.
bool extendsList(const MediaItemList& longer, const MediaItemList& shorter) {
  if (shorter.empty() || longer.size() < shorter.size()) return false;
  const std::size_t last = shorter.size() - 1;
  return &longer[0] == &shorter[0] && &longer[last] == &shorter[last];
}

// Both lists hold the same records, each id once, in any order.
bool sameRecordSet(const MediaItemOrder& items, const MediaItemOrder& shown) {
  if (items.size() != shown.size()) return false;
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) index.emplace(shown[i].id, i);
  if (index.size() != items.size()) return false;
  for (const auto& item : items) {
    auto found = index.find(item.id);
    if (found == index.end() || !sameItem(shown[found->second], item)) return false;
  }
  return true;
}

// The preview's items in its order with the scanned records winning, new
// ids appended in the scan's order, removed ids left out. Copies no record:
// the merged list points into both.
MediaItemOrder mergeLists(const MediaItemOrder* previewItems, const MediaItemOrder& scanned,
                          const std::set<std::string>& removed) {
  if (!previewItems || previewItems->empty()) {
    return removed.empty() ? scanned : without(scanned, removed);
  }
  const MediaItemOrder& preview = *previewItems;
  std::vector<const AlbumMediaItem*> merged(preview.order());
  merged.reserve(preview.size() + scanned.size());
  // Keys point into the preview and the scanned list, which outlive the map.
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(preview.size() + scanned.size());
  for (std::size_t i = 0; i < preview.size(); ++i) position.emplace(preview[i].id, i);
  for (const AlbumMediaItem* item : scanned.order()) {
    auto [found, added] = position.emplace(item->id, merged.size());
    if (added) {
      merged.push_back(item);
    } else {
      merged[found->second] = item;
    }
  }
  MediaItemOrder joined(std::move(merged), joinedBlocks(preview.blocks(), scanned.blocks()));
  return removed.empty() ? joined : without(joined, removed);
}

const AlbumListingModel::SharedItems& emptyItems() {
  static const AlbumListingModel::SharedItems empty(MediaItemOrder{});
  return empty;
}

template <typename List>
bool sameListingOf(const List& a, const List* b) {
  if (b == nullptr || a.size() != b->size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const AlbumMediaItem& x = a[i];
    const AlbumMediaItem& y = (*b)[i];
    if (&x == &y) continue;
    if (x.id != y.id || x.sizeBytes != y.sizeBytes || x.path != y.path) return false;
    if (wholeMillis(x.modifiedAt) != wholeMillis(y.modifiedAt)) return false;
    if (wholeMillis(x.effectiveTakenAt()) != wholeMillis(y.effectiveTakenAt())) return false;
  }
  return true;
}

}  // namespace

std::string albumListingSortKey(AlbumMediaSortField field, SortDirection direction) {
  std::string key(sortFieldValueName(field));
  key += '|';
  key += direction == SortDirection::ascending ? "ascending" : "descending";
  return key;
}

bool sameListing(const std::vector<AlbumMediaItem>& a, const std::vector<AlbumMediaItem>* b) {
  return sameListingOf(a, b);
}

bool sameListing(const MediaItemOrder& a, const MediaItemOrder* b) {
  return sameListingOf(a, b);
}

// One run of the album's scan: its events wait here until the view has
// drawn the one before, so at most one reaches the screen per frame.
struct AlbumListingModel::Load {
  std::uint64_t generation = 0;
  StreamSubscription subscription;
  std::deque<MediaItemList> pending;
  std::optional<MediaItemList> last;
  // The newest list, held back while it adds too little to be worth a new
  // listing; a later list of the scan holds it.
  std::optional<MediaItemList> deferred;
  // The listing that `last` was merged into and the preview it was merged
  // with, so a longer list of the same scan only adds its new items.
  SharedItems merged;
  SharedItems mergedPreview;
  bool firstApplied = false;
  bool waitingForFrame = false;
  bool ended = false;
  std::exception_ptr error;
};

AlbumListingModel::AlbumListingModel(Services services, Album album, double layoutWidth)
    : services_(std::move(services)), album_(std::move(album)), layoutWidth_(layoutWidth) {
  seenLibraryRevision_ = services_.library.libraryRevision();
  startLoad();
  requestCachedPreview();
}

AlbumListingModel::~AlbumListingModel() {
  life_.revoke();
  shown_ = false;
  load_.reset();
}

// --- Inputs. ---

void AlbumListingModel::setAlbum(Album album) {
  if (!shown_) return;
  if (album.id != album_.id) {
    album_ = std::move(album);
    listing_ = nullptr;
    ++listingRevision_;
    loadError_ = nullptr;
    previewItems_ = nullptr;
    cachedListing_ = nullptr;
    listingComplete_ = false;
    selectionMode_ = false;
    selectedIds_.clear();
    reportedCover_.reset();
    previewSettled_ = false;
    resetFanout();
    startLoad();
    tasks_.start(readCachedPreview(generation_.current()), "Album preview not read");
    rebuild();
    return;
  }
  const bool folderMoved = album_.directoryPath && album.directoryPath && !album_.directoryPath->empty() &&
                           !album.directoryPath->empty() && *album_.directoryPath != *album.directoryPath;
  if (folderMoved) {
    album_ = std::move(album);
    listing_ = nullptr;
    ++listingRevision_;
    previewItems_ = nullptr;
    cachedListing_ = nullptr;
    listingComplete_ = false;
    startLoad();
    rebuild();
    return;
  }
  const bool reload = localChangeNeedsReload(album_, album);
  album_ = std::move(album);
  if (reload) afterFrameIfShown([this] { loadMediaItems(); });
  rebuild();
}

void AlbumListingModel::setLayoutWidth(double width) {
  if (width == layoutWidth_) return;
  const DeviceClass before = deviceClass();
  layoutWidth_ = width;
  if (deviceClass() != before) rebuild();
}

void AlbumListingModel::close() {
  shown_ = false;
  load_.reset();
}

void AlbumListingModel::requestCachedPreview() {
  if (previewRequested_) return;
  previewRequested_ = true;
  tasks_.start(readCachedPreview(generation_.current()), "Album preview not read");
}

void AlbumListingModel::sync() {
  if (!shown_) return;
  const std::int64_t revision = services_.library.libraryRevision();
  if (revision != seenLibraryRevision_) {
    seenLibraryRevision_ = revision;
    if (services_.library.remotelyChanged(album_.id)) afterFrameIfShown([this] { loadMediaItems(); });
  }
  keepCoverInStep();
}

// --- State. ---

DeviceClass AlbumListingModel::deviceClass() const {
  return deviceClassForWidth(layoutWidth_);
}

GalleryPreferences AlbumListingModel::sortPreferences() const {
  return services_.settings.albumSortPreferencesForAlbum(album_.id, deviceClass());
}

std::string AlbumListingModel::currentSortKey() const {
  const GalleryPreferences preferences = sortPreferences();
  return albumListingSortKey(preferences.albumSortField, preferences.albumSortDirection);
}

AlbumListingCounts AlbumListingModel::counts() const {
  if (listing_ && (listingComplete_ || album_.itemCount < static_cast<std::int64_t>(listing_->size()))) {
    AlbumListingCounts counts;
    counts.items = static_cast<std::int64_t>(listing_->size());
    for (const auto& item : *listing_) {
      if (item.type == AlbumMediaType::video) {
        ++counts.videos;
      } else {
        ++counts.images;
      }
    }
    return counts;
  }
  return {album_.itemCount, album_.imageCount, album_.videoCount};
}

AlbumViewBody AlbumListingModel::body() const {
  if (loadError_) return AlbumViewBody::error;
  if (!listing_) return album_.itemCount > 0 ? AlbumViewBody::placeholder : AlbumViewBody::spinner;
  return AlbumViewBody::browser;
}

AlbumListingModel::SharedItems AlbumListingModel::sortedItems() const {
  if (!listing_) return emptyItems();
  const GalleryPreferences preferences = sortPreferences();
  std::string key = albumListingSortKey(preferences.albumSortField, preferences.albumSortDirection);
  if (sorted_.items && sorted_.revision == listingRevision_ && sorted_.sortKey == key) return sorted_.items;
  const auto direction = preferences.albumSortDirection;
  const auto field = preferences.albumSortField;
  if (sorted_.items && sorted_.sortKey == key && grown_.revision == listingRevision_ &&
      sorted_.revision == grown_.from && sorted_.items->size() == grown_.size) {
    // Records only added behind the listing sorted last: sorted into it.
    const auto& listed = listing_->order();
    const std::vector<const AlbumMediaItem*> added(listed.begin() + static_cast<std::ptrdiff_t>(grown_.size),
                                                   listed.end());
    sorted_.items = SharedItems(
        MediaItemOrder(sortedAlbumMediaOrderWith(sorted_.items->order(), added, direction, field), listing_->blocks()));
  } else {
    sorted_.items =
        SharedItems(MediaItemOrder(sortedAlbumMediaOrder(listing_->order(), direction, field), listing_->blocks()));
  }
  sorted_.revision = listingRevision_;
  sorted_.sortKey = std::move(key);
  return sorted_.items;
}

// --- Loading. ---

void AlbumListingModel::loadMediaItems() {
  if (!shown_) return;
  startLoad();
  rebuild();
}

void AlbumListingModel::retry() {
  if (!shown_) return;
  loadError_ = nullptr;
  setListing(nullptr);
  resetFanout();
  loadMediaItems();
}

void AlbumListingModel::startLoad() {
  const std::uint64_t generation = generation_.next();
  listingComplete_ = false;
  removedDuringLoad_.clear();
  if (!previewItems_) previewItems_ = listing_;
  auto load = std::make_shared<Load>();
  load->generation = generation;
  // The load before ends here: its events are no longer wanted.
  load_ = load;
  std::weak_ptr<Load> weak = load;
  auto token = life_.token();
  auto owned = [this, weak, token]() -> std::shared_ptr<Load> {
    if (!token) return nullptr;
    auto alive = weak.lock();
    return alive && alive == load_ ? alive : nullptr;
  };
  load->subscription = services_.library.streamAlbumMedia(album_.id).listen(
      [this, owned](MediaItemList event) {
        if (auto l = owned()) {
          l->pending.push_back(std::move(event));
          pumpEvents(l);
        }
      },
      [this, owned](std::exception_ptr error) {
        if (auto l = owned()) {
          l->ended = true;
          l->error = error;
          pumpEvents(l);
        }
      },
      [this, owned] {
        if (auto l = owned()) {
          l->ended = true;
          pumpEvents(l);
        }
      });
}

void AlbumListingModel::pumpEvents(std::shared_ptr<Load> load) {
  if (!current(load->generation)) {
    load->subscription.cancel();
    return;
  }
  if (load->waitingForFrame || eventsHeld_ > 0) return;
  MediaItemList event;
  for (;;) {
    if (load->pending.empty()) {
      // The scan's last list is shown whatever it adds.
      if (!load->ended || !load->deferred) {
        if (load->ended) finishLoad(load);
        return;
      }
      event = *std::exchange(load->deferred, std::nullopt);
      break;
    }
    if (services_.pace == EventPace::newestPerFrame) {
      event = std::move(load->pending.back());
      load->pending.clear();
    } else {
      event = std::move(load->pending.front());
      load->pending.pop_front();
    }
    load->deferred.reset();
    if (!addsTooLittle(*load, event)) break;
    load->deferred = std::move(event);
  }
  if (services_.offThread && !mergesIncrementally(load, event) && previewItems_ && !previewItems_->empty()) {
    tasks_.start(applyEventAway(load, std::move(event)), "Album listing not merged");
    return;
  }
  applyEvent(load, event);
  waitForFrame(load);
}

void AlbumListingModel::waitForFrame(const std::shared_ptr<Load>& load) {
  load->waitingForFrame = true;
  std::weak_ptr<Load> weak = load;
  auto token = life_.token();
  services_.afterFrame([this, weak, token] {
    if (!token) return;
    auto l = weak.lock();
    if (!l) return;
    l->waitingForFrame = false;
    pumpEvents(l);
  });
}

bool AlbumListingModel::extendsMerged(const Load& load, const MediaItemList& event) const {
  return load.last && load.merged && listing_ == load.merged && previewItems_ == load.mergedPreview &&
         extendsList(event, *load.last);
}

bool AlbumListingModel::addsTooLittle(const Load& load, const MediaItemList& event) const {
  // A cached album's scan is compared record by record as it comes.
  if ((previewItems_ && !previewItems_->empty()) || !extendsMerged(load, event)) return false;
  // Each new listing goes over the whole list and merges its display order
  // anew: it is made once the scan has added a share of the listing shown,
  // so that a long scan costs a few passes over its list in all, however
  // small its lists.
  return (event.size() - load.last->size()) * kGrowthShare < listing_->size();
}

bool AlbumListingModel::mergesIncrementally(const std::shared_ptr<Load>& load, const MediaItemList& event) const {
  // While the listing is the preview itself, merging the scan's list into
  // the preview is updating the listing with that list's records.
  return extendsMerged(*load, event) || (listing_ && listing_ == previewItems_ && !previewItems_->empty());
}

Task<void> AlbumListingModel::applyEventAway(std::shared_ptr<Load> load, MediaItemList event) {
  // Merging the scan's list into a large preview looks up every record: it
  // happens away from the UI thread while the scan's later lists wait.
  struct Merge {
    SharedItems preview;
    SharedItems shown;
    std::set<std::string> removed;
    MediaItemList event;
    SharedItems merged;
    bool unchanged = false;
  };
  auto merge = std::make_shared<Merge>();
  merge->preview = previewItems_;
  merge->shown = listing_;
  merge->removed = removedDuringLoad_;
  merge->event = std::move(event);
  ++eventsHeld_;
  co_await offThread([merge] {
    MediaItemOrder merged = mergeLists(merge->preview.get(), MediaItemOrder(merge->event), merge->removed);
    merge->unchanged = merge->shown && sameRecords(merged, *merge->shown);
    if (!merge->unchanged) merge->merged = SharedItems(std::move(merged));
  });
  --eventsHeld_;
  if (!current(load->generation) || load_ != load) {
    if (load_ && eventsHeld_ == 0) pumpEvents(load_);
    co_return;
  }
  if (previewItems_ == merge->preview && listing_ == merge->shown && removedDuringLoad_ == merge->removed) {
    load->last = merge->event;
    if (!merge->unchanged) setListing(std::move(merge->merged));
    appliedEvent(load);
  } else {
    // An edit of the listing came in between: merged here instead.
    applyEvent(load, merge->event);
  }
  waitForFrame(load);
}

void AlbumListingModel::applyEvent(const std::shared_ptr<Load>& load, const MediaItemList& event) {
  const bool extends = extendsMerged(*load, event);
  const bool intoPreview = !extends && mergesIncrementally(load, event);
  const std::size_t from = extends ? load->last->size() : 0;
  load->last = event;
  if (extends || intoPreview) {
    // Most of a cached album's scan only confirms the listing shown: the
    // listing changes only for a record that differs or an id not yet there.
    const MediaItemOrder& shown = *listing_;
    const bool withPreview = previewItems_ && !previewItems_->empty();
    std::vector<std::pair<std::size_t, const AlbumMediaItem*>> replaced;
    std::vector<const AlbumMediaItem*> added;
    std::unordered_map<std::string_view, std::size_t> addedAt;
    for (std::size_t i = from; i < event.size(); ++i) {
      const AlbumMediaItem& item = event[i];
      if (removedDuringLoad_.contains(item.id)) continue;
      // Without a preview the scan's list is the listing as it comes.
      if (!withPreview) {
        added.push_back(&item);
        continue;
      }
      const auto& index = listingIndex();
      auto found = index.find(item.id);
      if (found != index.end()) {
        if (!sameItem(shown[found->second], item)) replaced.emplace_back(found->second, &item);
      } else if (auto again = addedAt.find(item.id); again != addedAt.end()) {
        added[again->second] = &item;
      } else {
        addedAt.emplace(item.id, added.size());
        added.push_back(&item);
      }
    }
    if (!replaced.empty() || !added.empty()) {
      // The new listing points at the scan's records where it takes them:
      // no record is copied.
      std::vector<const AlbumMediaItem*> next;
      next.reserve(shown.size() + added.size());
      next = shown.order();
      for (const auto& [position, item] : replaced) next[position] = item;
      next.insert(next.end(), added.begin(), added.end());
      const std::uint64_t from = listingRevision_;
      const std::size_t size = shown.size();
      auto blocks = joinedBlocks(shown.blocks(), event.chunks());
      // `shown` may go with the listing it belongs to.
      setListing(SharedItems(MediaItemOrder(std::move(next), std::move(blocks))));
      if (replaced.empty()) grown_ = {.from = from, .revision = listingRevision_, .size = size};
    }
  } else {
    MediaItemOrder merged = mergedWithPreview(MediaItemOrder(event));
    const bool unchanged = listing_ && sameRecords(merged, *listing_);
    if (!unchanged) setListing(SharedItems(std::move(merged)));
  }
  appliedEvent(load);
}

void AlbumListingModel::appliedEvent(const std::shared_ptr<Load>& load) {
  load->merged = listing_;
  load->mergedPreview = previewItems_;
  loadError_ = nullptr;
  rebuild();
  if (!load->firstApplied) {
    load->firstApplied = true;
    startFanoutIfAtStart();
  }
}

void AlbumListingModel::finishLoad(const std::shared_ptr<Load>& load) {
  if (load_ == load) load_.reset();
  if (load->error) {
    loadError_ = load->error;
    rebuild();
    return;
  }
  tasks_.start(completeLoad(load), "Album listing not completed");
}

Task<void> AlbumListingModel::completeLoad(std::shared_ptr<Load> load) {
  // The scan's last list becomes the listing. Listing ten thousand records,
  // comparing them with the listing shown and letting the scan's own lists
  // go happen away from the UI thread; what changed meanwhile is redone here.
  struct Completion {
    std::uint64_t generation = 0;
    std::optional<MediaItemList> last;
    SharedItems shown;
    MediaItemOrder items;
    bool sameRecords = false;
    // The listing shown is the scan's last list, record for record: it
    // becomes the complete listing as it is.
    bool shownIsLast = false;
  };
  auto completion = std::make_shared<Completion>();
  completion->generation = load->generation;
  completion->last = std::exchange(load->last, std::nullopt);
  completion->shown = listing_;
  // Made from the scan's lists alone (no preview, nothing removed), a
  // listing as long as the last list holds its records in its order.
  completion->shownIsLast = listing_ && completion->last && load->merged == listing_ &&
                            previewItems_ == load->mergedPreview && (!previewItems_ || previewItems_->empty()) &&
                            removedDuringLoad_.empty() && completion->last->size() == listing_->size();
  load.reset();
  co_await offThread([completion] {
    if (completion->last && !completion->shownIsLast) completion->items = MediaItemOrder(*completion->last);
    completion->last.reset();
    if (!completion->shownIsLast)
      completion->sameRecords = completion->shown && sameRecordSet(completion->items, *completion->shown);
  });
  if (!shown_ || !generation_.isCurrent(completion->generation)) co_return;
  previewItems_ = nullptr;
  listingComplete_ = true;
  const bool edited = !removedDuringLoad_.empty() || listing_ != completion->shown;
  if (completion->shownIsLast && !edited) {
    keepListedSelection();
    rebuild();
    startFanoutIfAtStart();
    writeMediaCache();
    co_return;
  }
  // Edited meanwhile: the scan's records are the listing that was shown.
  if (completion->shownIsLast) completion->items = *completion->shown;
  SharedItems complete(removedDuringLoad_.empty() ? std::move(completion->items)
                                                  : without(completion->items, removedDuringLoad_));
  // The complete listing holds the records shown, in another order: its
  // display order is the one already sorted.
  const bool same = edited ? sameItemsAsListing(*complete) : completion->sameRecords;
  const std::uint64_t shownRevision = listingRevision_;
  setListing(std::move(complete));
  if (same && sorted_.items && sorted_.revision == shownRevision) sorted_.revision = listingRevision_;
  removedDuringLoad_.clear();
  // Files that left the disk while selected leave the selection too.
  keepListedSelection();
  rebuild();
  startFanoutIfAtStart();
  writeMediaCache();
}

AlbumListingModel::Items AlbumListingModel::mergeWithPreview(const Items& scanned) const {
  return mergedWithPreview(MediaItemOrder(scanned)).toVector();
}

MediaItemOrder AlbumListingModel::mergedWithPreview(const MediaItemOrder& scanned) const {
  return mergeLists(previewItems_.get(), scanned, removedDuringLoad_);
}

void AlbumListingModel::setListing(SharedItems listing) {
  listing_ = std::move(listing);
  ++listingRevision_;
}

const std::unordered_map<std::string_view, std::size_t>& AlbumListingModel::listingIndex() const {
  if (index_.revision != listingRevision_ || !index_.built) {
    index_.positions.clear();
    if (listing_) {
      index_.positions.reserve(listing_->size());
      for (std::size_t i = 0; i < listing_->size(); ++i) index_.positions.emplace((*listing_)[i].id, i);
    }
    index_.revision = listingRevision_;
    index_.built = true;
  }
  return index_.positions;
}

bool AlbumListingModel::sameItemsAsListing(const MediaItemOrder& items) const {
  if (!listing_ || listing_->size() != items.size()) return false;
  const auto& index = listingIndex();
  if (index.size() != items.size()) return false;
  for (const auto& item : items) {
    auto found = index.find(item.id);
    if (found == index.end() || !sameItem((*listing_)[found->second], item)) return false;
  }
  return true;
}

void AlbumListingModel::startFanoutIfAtStart() {
  if (services_.fanout.atStart && services_.fanout.runForward && services_.fanout.atStart())
    services_.fanout.runForward();
}

void AlbumListingModel::resetFanout() {
  if (services_.fanout.reset) services_.fanout.reset();
}

// --- The listing cache. ---

Task<void> AlbumListingModel::readCachedPreview(std::uint64_t generation) {
  if (!shown_) co_return;
  std::string key = currentSortKey();
  auto entry = co_await services_.library.loadCachedAlbumPreview(album_.id, key);
  if (!current(generation)) co_return;
  previewSettled_ = true;
  if (!entry) co_return;
  if (!listing_) {
    SharedItems preview(removedDuringLoad_.empty() ? std::move(*entry) : without(*entry, removedDuringLoad_));
    previewItems_ = preview;
    setListing(preview);
    loadError_ = nullptr;
    rebuild();
    startFanoutIfAtStart();
  }
  co_await readCachedOrder(generation, std::move(key));
}

Task<void> AlbumListingModel::readCachedOrder(std::uint64_t generation, std::string sortKey) {
  if (!current(generation)) co_return;
  auto entry = co_await services_.library.loadCachedAlbumOrder(album_.id, sortKey);
  if (!current(generation) || !entry) co_return;
  SharedItems order(std::move(*entry));
  cachedListing_ = order;
  if (listingComplete_) co_return;
  // Merging ten thousand records into the listing and sorting them happen
  // away from the UI thread; the scan's lists wait meanwhile, so the listing
  // merged into is the one still shown on return, unless an edit changed it.
  struct Merge {
    SharedItems shown;
    std::set<std::string> removed;
    SharedItems merged;
    SharedItems sorted;
  };
  auto merge = std::make_shared<Merge>();
  merge->shown = listing_;
  merge->removed = removedDuringLoad_;
  const GalleryPreferences preferences = sortPreferences();
  const auto direction = preferences.albumSortDirection;
  const auto field = preferences.albumSortField;
  ++eventsHeld_;
  co_await offThread([order, merge, direction, field] {
    merge->merged =
        SharedItems(mergeLists(order.get(), merge->shown ? *merge->shown : MediaItemOrder{}, merge->removed));
    merge->sorted = SharedItems(
        MediaItemOrder(sortedAlbumMediaOrder(merge->merged->order(), direction, field), merge->merged->blocks()));
  });
  --eventsHeld_;
  if (current(generation) && !listingComplete_) {
    previewItems_ = order;
    if (listing_ == merge->shown && removedDuringLoad_ == merge->removed) {
      setListing(merge->merged);
      if (currentSortKey() == sortKey) {
        sorted_.items = merge->sorted;
        sorted_.revision = listingRevision_;
        sorted_.sortKey = std::move(sortKey);
      }
    } else {
      setListing(SharedItems(mergedWithPreview(listing_ ? *listing_ : MediaItemOrder{})));
    }
    loadError_ = nullptr;
    rebuild();
  }
  // The scan's lists that waited go on.
  if (load_ && eventsHeld_ == 0) pumpEvents(load_);
}

Task<void> AlbumListingModel::offThread(std::function<void()> job) {
  if (services_.offThread) {
    co_await services_.offThread(std::move(job));
  } else {
    job();
  }
}

void AlbumListingModel::writeMediaCache() {
  if (!shown_ || !listing_) return;
  SharedItems sorted = sortedItems();
  if (sameListing(*sorted, cachedListing_.get())) return;
  // The library finishes the write when the album screen goes; only the
  // note of what the cache holds ends with the model.
  tasks_.start(storeCache(std::move(sorted), currentSortKey()), "Album listing cache not written");
}

Task<void> AlbumListingModel::storeCache(SharedItems sorted, std::string sortKey) {
  const std::string albumId = album_.id;
  // The records go to the cache's writer as they are shared, uncopied.
  co_await services_.library.storeAlbumMediaCache(albumId, sorted, std::move(sortKey));
  if (!shown_ || album_.id != albumId) co_return;
  cachedListing_ = std::move(sorted);
}

// --- Edits of the shown listing. ---

void AlbumListingModel::removeListedItems(const Items& items) {
  updateListedItems(items, {});
}

void AlbumListingModel::replaceListedItems(const Items& items) {
  updateListedItems({}, items);
}

void AlbumListingModel::updateListedItems(const Items& removed, const Items& changed) {
  if (!listing_ || (removed.empty() && changed.empty())) return;
  std::set<std::string> ids;
  for (const auto& item : removed) ids.insert(item.id);
  if (!ids.empty() && !listingComplete_) {
    removedDuringLoad_.insert(ids.begin(), ids.end());
    if (previewItems_) previewItems_ = SharedItems(without(*previewItems_, ids));
    cachedListing_ = nullptr;
  }
  // The changed records join the listing's blocks; the others stay shared.
  auto block = std::make_shared<const Items>(changed);
  std::unordered_map<std::string_view, const AlbumMediaItem*> given;
  given.reserve(block->size());
  for (const auto& item : *block) given[item.id] = &item;
  // One pass over the listing: removed records left out, changed ones taken.
  std::vector<const AlbumMediaItem*> next;
  next.reserve(listing_->size());
  for (const AlbumMediaItem* item : listing_->order()) {
    if (!ids.empty() && ids.contains(item->id)) continue;
    auto found = given.empty() ? given.end() : given.find(item->id);
    next.push_back(found == given.end() ? item : found->second);
  }
  auto blocks = listing_->blocks();
  if (!block->empty()) blocks.push_back(std::move(block));
  setListing(SharedItems(MediaItemOrder(std::move(next), std::move(blocks))));
  for (const auto& id : ids) selectedIds_.erase(id);
  rebuild();
}

void AlbumListingModel::setSelectedIds(std::set<std::string> ids) {
  selectedIds_ = std::move(ids);
  rebuild();
}

void AlbumListingModel::beginSelection() {
  selectionMode_ = true;
  selectedIds_.clear();
  rebuild();
}

void AlbumListingModel::toggleItemSelection(const std::string& id) {
  if (!selectedIds_.erase(id)) selectedIds_.insert(id);
  rebuild();
}

void AlbumListingModel::cancelSelection() {
  selectionMode_ = false;
  selectedIds_.clear();
  rebuild();
}

void AlbumListingModel::endSelectionIfEmpty() {
  if (!shown_ || !selectionMode_ || !selectedIds_.empty()) return;
  selectionMode_ = false;
  rebuild();
}

void AlbumListingModel::keepListedSelection() {
  if (selectedIds_.empty()) return;
  const auto& index = listingIndex();
  const std::size_t before = selectedIds_.size();
  std::erase_if(selectedIds_, [&](const std::string& id) { return !listing_ || !index.contains(id); });
  if (selectedIds_.size() != before) rebuild();
}

// --- Sorting. ---
//
// The album view starts these in its own scope: the settings provider runs
// each write in its scope, so a view that goes mid-write leaves the write to
// finish and only drops the model's own follow-up.

Task<void> AlbumListingModel::setSortField(AlbumMediaSortField field) {
  const DeviceClass device = deviceClass();
  const std::string albumId = album_.id;
  const bool allAlbums = services_.settings.albumSortScopeForAlbum(albumId, device) == AlbumMediaSortScope::allAlbums;
  if (allAlbums) {
    co_await services_.settings.setAlbumSortField(device, field);
  } else {
    co_await services_.settings.setAlbumSortFieldForAlbum(albumId, field, device);
  }
  co_await handleSortOrderChanged(allAlbums);
}

Task<void> AlbumListingModel::setSortDirection(SortDirection direction) {
  const DeviceClass device = deviceClass();
  const std::string albumId = album_.id;
  const bool allAlbums = services_.settings.albumSortScopeForAlbum(albumId, device) == AlbumMediaSortScope::allAlbums;
  if (allAlbums) {
    co_await services_.settings.setAlbumSortDirection(device, direction);
  } else {
    co_await services_.settings.setAlbumSortDirectionForAlbum(albumId, direction, device);
  }
  co_await handleSortOrderChanged(allAlbums);
}

Task<void> AlbumListingModel::setSortScope(AlbumMediaSortScope scope) {
  co_await services_.settings.setAlbumSortScope(album_.id, deviceClass(), scope);
  co_await handleSortOrderChanged(false);
}

Task<void> AlbumListingModel::handleSortOrderChanged(bool allAlbums) {
  if (!shown_) co_return;
  if (allAlbums) {
    co_await services_.library.forgetLibraryListing();
  } else {
    co_await services_.library.invalidateAlbumPreviewCache(album_.id);
  }
  if (!shown_) co_return;
  cachedListing_ = nullptr;
  if (listingComplete_ && listing_) writeMediaCache();
}

// --- Reload triggers and upkeep. ---

void AlbumListingModel::afterFrameIfShown(std::function<void()> action) {
  auto token = life_.token();
  services_.afterFrame([this, token, action = std::move(action)] {
    if (token && shown_) action();
  });
}

bool AlbumListingModel::localChangeNeedsReload(const Album& before, const Album& after) const {
  if (!listingComplete_ || !listing_) return false;
  const bool recordChanged = before.itemCount != after.itemCount || before.storageBytes != after.storageBytes ||
                             !(before.updatedAt == after.updatedAt);
  if (!recordChanged) return false;
  std::int64_t bytes = 0;
  for (const auto& item : *listing_) bytes += item.sizeBytes;
  return after.itemCount != static_cast<std::int64_t>(listing_->size()) || after.storageBytes != bytes;
}

void AlbumListingModel::keepCoverInStep() {
  if (!listingComplete_ || !listing_ || listing_->empty()) return;
  if (album_.customCoverPath && !album_.customCoverPath->empty()) return;
  const SharedItems sorted = sortedItems();
  const GalleryPreferences preferences = sortPreferences();
  const AlbumMediaItem& first = sorted->front();
  auto cover = albumAutoCoverFromListing(preferences.albumSortDirection, album_.directoryPath,
                                         preferences.albumSortField, first, *sorted);
  const bool report =
      album_.previewPath != first.path || (cover && albumAutoCoverNeedsReport(album_.autoCover, *cover));
  if (!report) {
    reportedCover_.reset();
    return;
  }
  std::string signature = album_.id + '\n' + first.path + '\n' + (cover ? cover->toString() : std::string());
  if (reportedCover_ == signature) return;
  reportedCover_ = std::move(signature);
  afterFrameIfShown([this, albumId = album_.id, path = first.path, cover = std::move(cover)] {
    // The library stores the cover to its end when the screen goes.
    tasks_.start(services_.library.updateAlbumAutoPreview(albumId, path, cover), "Album cover not stored");
  });
}

}  // namespace lumarex
