#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.hpp"
#include "media/metadata/media_coordinates.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/gazetteer.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

class KillableWorker;
class MediaLocationRepository;
class PlaceList;

// How far a run of the indexer got: files handled and files to handle.
struct MediaLocationIndexProgress {
  int done = 0;
  int total = 0;
  bool operator==(const MediaLocationIndexProgress&) const = default;
};

// Reads the positions of a chunk of files in a helper process that is killed
// at `deadline`: the paths in, the helper's answer out (one entry per path,
// see killable_jobs::gpsChunk), or none when it gave nothing.
using PositionChunkJob = std::function<Task<std::optional<nlohmann::json>>(std::vector<std::string> paths,
                                                                           std::chrono::milliseconds deadline)>;

// The job "media.gps_chunk" of `worker`.
PositionChunkJob killablePositionChunkJob(KillableWorker& worker);

// Whether the platform lets the app read the positions in media files; on
// this desktop always.
Task<bool> platformMediaLocationAccess();

// Fills the location index: reads the GPS position of every photograph that
// has no record yet, names positions with the offline place list, and
// writes the results a chunk at a time, reporting progress and stopping when
// asked. The map, the occasions and the place index settings each run one
// over the library's items; several may run at once over the one store and
// write the same results. Use from the loop's thread; a run keeps at most one
// helper process alive at a time.
class MediaLocationIndexer {
 public:
  struct Services {
    MediaLocationRepository& store;
    PlaceList& placeList;
    // The app's preferences, which remember the one-time repair.
    std::function<Task<std::shared_ptr<PreferencesStore>>()> openPreferences;
    PositionChunkJob readChunk;
  };

  explicit MediaLocationIndexer(Services services);

  // One run over `items`: first names the stored positions that have no
  // place yet, then reads the unread photographs (never videos), both in
  // chunks of kChunkSize. `isCancelled` is asked before each chunk; a stop
  // leaves every finished chunk stored. `onProgress` hears (done, total)
  // after each chunk is written, and (0, 0) once when there is nothing to
  // do. A failure of the store or of a lookup ends the run with that error.
  Task<MediaLocationIndexProgress> index(std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
                                         std::function<void(MediaLocationIndexProgress)> onProgress);

  // The answers for `paths`, in order: a position text, none, "!" or
  // "!timeout". A helper that gives nothing usable for the chunk (past its
  // deadline, failed, or an answer that does not fit the chunk) is asked
  // again for each path alone; a path that gives nothing then is "!timeout".
  Task<std::vector<std::optional<std::string>>> readChunkKillable(std::vector<std::string> paths);

  // "latitude,longitude" as two decimal numbers, else none.
  static std::optional<metadata::MediaCoordinates> parsePair(std::string_view text);

  // The place list, or none when it cannot be read now.
  Task<std::optional<Gazetteer>> gazetteerOrNull();

  // Once per installation: forgets the stored negatives, which earlier
  // versions wrote for files they could not read. A failure is swallowed and
  // the repair runs again next time.
  Task<void> repairNegativesOnce();

  static constexpr std::size_t kChunkSize = 200;
  static constexpr const char* kNegativesRepairedKey = "media_location.negativesRepaired";
  // Produced here, never by the helper: even the file alone gave nothing.
  static constexpr std::string_view kTimedOut = "!timeout";

 private:
  Services services_;
};

}  // namespace lumarex
