#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/map_places.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location.hpp"
#include "services/intelligence/media_location_indexer.hpp"

namespace lumarex {

// One located photograph on the map. Copies share one record: each pin's
// group holds its photographs, and the groups are made anew at each level.
class PlacedMedia {
 public:
  PlacedMedia(AlbumMediaItem item, metadata::MediaCoordinates coordinates, std::optional<MediaPlaceName> place)
      : record_(std::make_shared<const Record>(Record{std::move(item), coordinates, std::move(place)})),
        position_{coordinates.latitude, coordinates.longitude} {}

  const AlbumMediaItem& item() const { return record_->item; }
  const metadata::MediaCoordinates& coordinates() const { return record_->coordinates; }
  const std::optional<MediaPlaceName>& place() const { return record_->place; }
  GeoPoint position() const { return position_; }

 private:
  struct Record {
    AlbumMediaItem item;
    metadata::MediaCoordinates coordinates;
    std::optional<MediaPlaceName> place;
  };
  std::shared_ptr<const Record> record_;
  // Kept here: the grouping reads it for every photograph.
  GeoPoint position_;
};

using MediaMapPlace = MapPlace<PlacedMedia>;

// The groups of a placed list at a level.
std::vector<MediaMapPlace> groupPlacedMedia(const std::vector<PlacedMedia>& placed, int level);

// What the map screen reaches of the app: the library, the location index
// and its indexer, and the scan mark "map". The composition root's objects
// in the app, fakes in tests.
struct MediaMapPorts {
  using Locations = std::unordered_map<std::string, MediaLocation>;

  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  // The next load scans the album folders again.
  std::function<Task<void>()> forgetLibraryListing;
  std::function<Task<Locations>(std::vector<AlbumMediaItem>)> readLocations;
  std::function<Task<MediaLocationIndexProgress>(std::vector<AlbumMediaItem>, std::function<bool()>,
                                                 std::function<void(MediaLocationIndexProgress)>)>
      indexLocations;
  std::function<Task<std::optional<LibraryScanMark>>()> readMark;
  std::function<Task<void>(LibraryScanMark)> writeMark;
  std::function<Task<void>()> clearMark;
  // The title of the item's album; empty when unknown.
  std::function<std::string(const AlbumMediaItem&)> albumTitleForItem;
  std::function<localtime::Moment()> now;
  // Groups a placed list at a level away from the loop's thread. Unset: on
  // the CPU lane.
  std::function<Task<std::vector<MediaMapPlace>>(std::shared_ptr<const std::vector<PlacedMedia>>, int level)> regroup;
};

// The images whose record has a position that can be drawn, in order.
std::vector<PlacedMedia> placedFrom(const std::vector<AlbumMediaItem>& images, const MediaMapPorts::Locations& records);

// The items of `all` whose id is among `ids`, in the library's order: what
// the place page shows of a pin opened earlier.
std::vector<AlbumMediaItem> mapPlaceItems(const std::vector<AlbumMediaItem>& all, const std::vector<std::string>& ids);

// The three lines of the label above a selected pin.
struct MediaMapLabelText {
  std::string title;
  // The album text when the title is a town, else empty.
  std::string subtitle;
  // "12 photographs · Tap again to open".
  std::string detail;
  bool operator==(const MediaMapLabelText&) const = default;
};
MediaMapLabelText mediaMapLabelText(const MediaMapPlace& place,
                                    const std::function<std::string(const AlbumMediaItem&)>& albumTitleOf,
                                    const AppLocalizations& texts);

// The working half of the map screen. A load reads the library's images and
// their stored positions, shows what is placed at once, and has the
// photographs without a record (and, while the scan mark "map" is absent,
// those with a position but no place name) indexed; a completed run writes
// the mark with its start time, so later visits read only new files. The
// pins are the placed photographs grouped at the map's level; one group
// may be selected.
//
// Owned by the screen: its tasks run in its own scope and end with it, and
// leaving moves the generation on, so a running indexer stops at its next
// check and writes no mark. Lives on the loop's thread; notifies once per
// change worth showing.
class MediaMapState : public ChangeNotifier {
 public:
  static constexpr int kProgressStep = 50;
  static constexpr int kInitialLevel = 3;

  explicit MediaMapState(MediaMapPorts ports);
  ~MediaMapState() override;
  MediaMapState(const MediaMapState&) = delete;
  MediaMapState& operator=(const MediaMapState&) = delete;

  // Starts `load` in the state's own scope.
  void start();
  // Single-flight: returns at once while a load runs. Then indexes what is
  // pending.
  Task<void> load();
  // The header's refresh: forgets the library's listing and the mark, then
  // loads again. Ignored while loading or indexing.
  Task<void> rescan();
  // The banner's stop: the banner goes at once, the run ends at its next
  // check, keeps what it stored and writes no mark.
  void stop();

  // The images that go to the indexer: those without a record (with a
  // path), then, without the mark, those with a position but no place.
  static std::vector<AlbumMediaItem> pendingFor(const std::vector<AlbumMediaItem>& images,
                                                const MediaMapPorts::Locations& records, bool markSeen);

  // None before the first load finished.
  const std::vector<PlacedMedia>* placed() const { return placed_.get(); }
  const std::vector<AlbumMediaItem>& images() const { return images_; }
  const std::vector<AlbumMediaItem>& pending() const { return pending_; }
  bool loading() const { return loading_; }
  bool indexing() const { return indexing_; }
  bool rescanning() const { return rescanning_; }
  bool markSeen() const { return markSeen_; }
  // The last load could not read the library or the stored positions.
  bool loadFailed() const { return loadFailed_; }
  std::uint64_t generation() const { return generation_; }
  int indexedDone() const { return done_; }
  int indexedTotal() const { return total_; }

  // The groups shown and their level, and the selection. A new placed list
  // is grouped at once at the shown level; a new level is grouped on a
  // worker and shown when it is still the newest wish, else dropped.
  int level() const { return level_; }
  const std::vector<MediaMapPlace>& places() const { return places_; }
  // Moves on each time the groups are made anew.
  std::uint64_t placesRevision() const { return placesRevision_; }
  const std::optional<std::string>& selectedId() const { return selectedId_; }
  // The group holding the selected item, if any.
  const MediaMapPlace* selectedPlace() const;
  // The group whose first item has this id.
  const MediaMapPlace* placeOf(const std::string& firstId) const;

  // The map's camera moved: regroups when the level changes.
  void cameraChanged(int level);
  // A regroup for another level is on its way.
  bool regrouping() const { return wantedLevel_ != level_; }
  // Answers the group to open, if the tap opens one: a tap on an unselected
  // pin selects it, a tap on the selected pin opens it.
  std::optional<MediaMapPlace> tapPin(const std::string& firstId);
  std::optional<MediaMapPlace> doubleTapPin(const std::string& firstId);
  std::optional<MediaMapPlace> tapLabel();
  void tapMap();
  std::string albumTitleOf(const AlbumMediaItem& item) const;

  // True once after each load has placed photographs: the screen fits the
  // camera to them; later moves are the user's.
  bool takeFitRequest();

 private:
  Task<void> loadOnce();
  Task<void> index();
  Task<MediaMapPorts::Locations> readRecords(const std::vector<AlbumMediaItem>& images, bool& failed);
  Task<void> writeMark(localtime::Moment at);
  void setPlaced(std::vector<PlacedMedia> placed);
  Task<void> regroup(std::uint64_t run, int level);
  std::optional<MediaMapPlace> open(const std::string& firstId);

  MediaMapPorts ports_;
  std::vector<AlbumMediaItem> images_;
  std::vector<AlbumMediaItem> pending_;
  std::shared_ptr<const std::vector<PlacedMedia>> placed_;
  bool loading_ = false;
  bool indexing_ = false;
  bool rescanning_ = false;
  bool markSeen_ = false;
  bool loadFailed_ = false;
  bool fitWanted_ = false;
  std::uint64_t generation_ = 0;
  int done_ = 0;
  int total_ = 0;
  int lastShownDone_ = 0;
  std::vector<MediaMapPlace> places_;
  std::uint64_t placesRevision_ = 0;
  int level_ = kInitialLevel;
  int wantedLevel_ = kInitialLevel;
  // Moves on with every camera level and placed list: a regroup applies
  // its result only while it is still the newest.
  std::uint64_t regroupRun_ = 0;
  std::optional<std::string> selectedId_;
  TaskScope tasks_;
};

}  // namespace lumarex
