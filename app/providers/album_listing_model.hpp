#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/display_enumerations.hpp"
#include "models/gallery_preferences.hpp"
#include "models/shared_media_items.hpp"
#include "providers/album_listing_library.hpp"

namespace lumarex {

class SettingsProvider;

// The listing cache's tag: "<field>|<direction>" by value names.
std::string albumListingSortKey(AlbumMediaSortField field, SortDirection direction);

// Equal ids, paths and sizes, and equal modification and capture instants in
// whole milliseconds (an unknown capture time counts as the epoch), index by
// index. False when `b` is none.
bool sameListing(const std::vector<AlbumMediaItem>& a, const std::vector<AlbumMediaItem>* b);
bool sameListing(const MediaItemOrder& a, const MediaItemOrder* b);

// Items, images and videos that the album header counts.
struct AlbumListingCounts {
  std::int64_t items = 0;
  std::int64_t images = 0;
  std::int64_t videos = 0;
  bool operator==(const AlbumListingCounts&) const = default;
};

// What the album view's body shows, decided in this order.
enum class AlbumViewBody { error, placeholder, spinner, browser };

// The one album's listing as the album view shows it: the streamed scan
// merged with the cached preview, the listing cache kept in step, the sort
// settings, the reload triggers and the automatic cover. Knows no widget: the
// view tells it when the window's width changes and hands in how to wait for
// the next drawn frame; it notifies once per change and the view redraws.
//
// Every asynchronous step checks, after each await, that the model is alive,
// still shown and that its load generation is unchanged; a superseded step
// ends without touching anything.
class AlbumListingModel : public ChangeNotifier {
 public:
  using Items = std::vector<AlbumMediaItem>;
  // The listing, its display order, the preview and the cached order share
  // their records: a new listing or order copies none.
  using SharedItems = SharedMediaItems;
  // Runs the callback once the frame being drawn now has been drawn (or at
  // the next idle step when no frame comes).
  using AfterFrame = std::function<void(std::function<void()>)>;

  // The tiles' fan-out, owned by the view.
  struct Fanout {
    std::function<bool()> atStart;
    std::function<void()> runForward;
    std::function<void()> reset;
  };

  // How queued scan events reach the listing: the newest list waiting at a
  // frame at once, or one list per drawn frame.
  enum class EventPace { onePerFrame, newestPerFrame };

  struct Services {
    AlbumListingLibrary& library;
    SettingsProvider& settings;
    AfterFrame afterFrame;
    Fanout fanout = {};
    EventPace pace = EventPace::onePerFrame;
    // Runs a job away from the UI thread and resumes on it: the sort of a
    // cached order and the listing of a complete scan, which take
    // milliseconds for a large album. None runs the job in place.
    std::function<Task<void>(std::function<void()>)> offThread = {};
  };

  // Takes the library's revision as seen and starts the first load.
  AlbumListingModel(Services services, Album album, double layoutWidth);
  ~AlbumListingModel() override;

  // --- Inputs. ---

  // Another album reloads from scratch; the same album whose folder moved
  // restarts its listing; another record of the same album reloads when its
  // counts disagree with the complete listing.
  void setAlbum(Album album);
  void setLayoutWidth(double width);
  // The view went away: every running step ends at its next check.
  void close();
  // Reads the cached preview once (the view's dependencies resolved).
  void requestCachedPreview();

  // --- The per-frame sync: checks the library revision and the automatic
  // cover; the view calls it once per frame in which something notified. ---
  void sync();

  // --- State. ---
  const Album& album() const { return album_; }
  bool shown() const { return shown_; }
  bool hasListing() const { return listing_ != nullptr; }
  // The listing in arrival order; none until something arrived.
  const SharedItems& listing() const { return listing_; }
  bool listingComplete() const { return listingComplete_; }
  // The cached preview of the current album has been read (found or not);
  // a host that mounts the view after this paints no placeholder frame for
  // an album it has shown before.
  bool cachedPreviewSettled() const { return previewSettled_; }
  const SharedItems& previewItems() const { return previewItems_; }
  const SharedItems& cachedListing() const { return cachedListing_; }
  const std::set<std::string>& removedDuringLoad() const { return removedDuringLoad_; }
  const std::exception_ptr& loadError() const { return loadError_; }
  std::uint64_t loadGeneration() const { return generation_.current(); }
  std::int64_t seenLibraryRevision() const { return seenLibraryRevision_; }
  bool selectionMode() const { return selectionMode_; }
  const std::set<std::string>& selectedIds() const { return selectedIds_; }
  DeviceClass deviceClass() const;
  GalleryPreferences sortPreferences() const;
  std::string currentSortKey() const;
  AlbumListingCounts counts() const;
  AlbumViewBody body() const;

  // The listing in display order. The same list (same pointer) as long as
  // the listing and the sort key are unchanged, so a redraw with nothing new
  // costs no sort.
  SharedItems sortedItems() const;

  // --- Operations. ---
  void loadMediaItems();
  // The error state's retry: back to the placeholder and a new load.
  void retry();
  void removeListedItems(const Items& items);
  void replaceListedItems(const Items& items);
  // Both at once, in one pass over the listing.
  void updateListedItems(const Items& removed, const Items& changed);
  void setSelectedIds(std::set<std::string> ids);
  // Selection mode: starts empty, a tile toggles its id, cancelling leaves
  // it empty; after a delete or a move it ends once nothing is selected.
  void beginSelection();
  void toggleItemSelection(const std::string& id);
  void cancelSelection();
  void endSelectionIfEmpty();
  // Drops the selected ids that the listing no longer holds.
  void keepListedSelection();
  Task<void> setSortField(AlbumMediaSortField field);
  Task<void> setSortDirection(SortDirection direction);
  Task<void> setSortScope(AlbumMediaSortScope scope);

  // Merges the scan's list into the preview: preview order first, the scan's
  // records winning, new ids appended, removed ids left out.
  Items mergeWithPreview(const Items& scanned) const;

 private:
  struct Load;

  void startLoad();
  // Takes its own hold of the load: the load may end (and leave `load_`)
  // on the way.
  void pumpEvents(std::shared_ptr<Load> load);
  void applyEvent(const std::shared_ptr<Load>& load, const MediaItemList& event);
  // The scan's list extends the one merged last, into the same listing and
  // preview.
  bool extendsMerged(const Load& load, const MediaItemList& event) const;
  // The scan's list extends the listing by less than its share: held back
  // for a longer one.
  bool addsTooLittle(const Load& load, const MediaItemList& event) const;
  // The list is merged by updating the listing, without a copy of it.
  bool mergesIncrementally(const std::shared_ptr<Load>& load, const MediaItemList& event) const;
  Task<void> applyEventAway(std::shared_ptr<Load> load, MediaItemList event);
  void appliedEvent(const std::shared_ptr<Load>& load);
  void waitForFrame(const std::shared_ptr<Load>& load);
  void finishLoad(const std::shared_ptr<Load>& load);
  Task<void> completeLoad(std::shared_ptr<Load> load);
  bool current(std::uint64_t generation) const { return shown_ && generation_.isCurrent(generation); }
  void setListing(SharedItems listing);
  // Each id of the listing and where it is; made once per listing.
  const std::unordered_map<std::string_view, std::size_t>& listingIndex() const;
  // The listing holds exactly these records, each id once, in any order.
  bool sameItemsAsListing(const MediaItemOrder& items) const;
  MediaItemOrder mergedWithPreview(const MediaItemOrder& scanned) const;
  void rebuild() { notifyListeners(); }
  void startFanoutIfAtStart();
  void resetFanout();
  void clearForNewListing();
  Task<void> readCachedPreview(std::uint64_t generation);
  Task<void> readCachedOrder(std::uint64_t generation, std::string sortKey);
  Task<void> offThread(std::function<void()> job);
  void writeMediaCache();
  Task<void> storeCache(SharedItems sorted, std::string sortKey);
  Task<void> handleSortOrderChanged(bool allAlbums);
  void afterFrameIfShown(std::function<void()> action);
  bool localChangeNeedsReload(const Album& before, const Album& after) const;
  void keepCoverInStep();

  Services services_;
  Album album_;
  double layoutWidth_ = 0;
  bool shown_ = true;
  SharedItems listing_;
  std::uint64_t listingRevision_ = 0;
  bool listingComplete_ = false;
  SharedItems previewItems_;
  SharedItems cachedListing_;
  std::set<std::string> removedDuringLoad_;
  std::exception_ptr loadError_;
  Generation generation_;
  std::int64_t seenLibraryRevision_ = 0;
  bool previewRequested_ = false;
  bool previewSettled_ = false;
  bool selectionMode_ = false;
  std::set<std::string> selectedIds_;
  std::shared_ptr<Load> load_;
  // While a merge runs away from the UI thread, the scan's lists wait.
  int eventsHeld_ = 0;
  // The last cover handed to the library, so that one change of the first
  // item is reported once even before the new album record comes back.
  std::optional<std::string> reportedCover_;

  mutable struct {
    std::uint64_t revision = 0;
    bool built = false;
    std::unordered_map<std::string_view, std::size_t> positions;
  } index_;
  mutable struct {
    std::uint64_t revision = 0;
    std::string sortKey;
    SharedItems items;
  } sorted_;
  // The listing of `revision` is the one of `from` (`size` records) with
  // records added behind: its display order merges the added ones in.
  struct {
    std::uint64_t from = 0;
    std::uint64_t revision = 0;
    std::size_t size = 0;
  } grown_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex
