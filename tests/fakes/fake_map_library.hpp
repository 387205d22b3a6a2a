/*
 * Gives the map screen's logic an in-memory back end: ports() returns callbacks that read and
 * write the fields of this struct. A test fills items and onDisk, runs the logic and then looks at
 * records, indexRuns, the mark and the counters. The callbacks capture this, so the struct must
 * stay at its address and outlive the ports. Flags and data are read when a callback runs, so
 * changes made after ports() still take effect.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "repositories/media_location_repository.hpp"
#include "screen_logic/map/media_map_state.hpp"

namespace lumarex::testing {

// The library, the location store, the indexer and the scan mark behind
// the map screen, in memory.
struct FakeMapLibrary {
  std::vector<AlbumMediaItem> items;
  MediaMapPorts::Locations records;
  // Where the indexer finds each file's position, by path.
  std::map<std::string, MediaLocation> onDisk;
  // Album titles by album id; others are unknown (empty).
  std::map<std::string, std::string> albumTitles;
  bool failLoad = false;
  bool failRecords = false;
  bool failIndex = false;
  std::optional<LibraryScanMark> mark;
  int markWrites = 0;
  int listingsForgotten = 0;
  std::vector<std::vector<std::string>> indexRuns;
  // Called after each indexed file with the number done.
  std::function<void(int)> afterIndexed;
  localtime::Moment clock{};

  // The reference points into the vector and may dangle after the next add. Without a record the
  // item counts as not yet indexed.
  AlbumMediaItem& add(const std::string& id, std::optional<MediaLocation> record, const std::string& albumId = "al",
                      AlbumMediaType type = AlbumMediaType::image) {
    AlbumMediaItem item;
    item.id = id;
    item.albumId = albumId;
    item.fileName = id + ".jpg";
    item.path = "/lib/" + albumId + "/" + id + ".jpg";
    item.sizeBytes = 1000;
    item.type = type;
    // The key is taken from the item as built here, before the move; later edits through the
    // returned reference do not move the record.
    if (record) records[MediaLocationRepository::keyFor(item)] = *record;
    items.push_back(std::move(item));
    return items.back();
  }

  static MediaLocation located(double lat, double lon, std::optional<MediaPlaceName> place = std::nullopt) {
    return MediaLocation{metadata::MediaCoordinates{lat, lon}, std::move(place)};
  }

  MediaMapPorts ports() {
    MediaMapPorts ports;
    // These lambdas are coroutines whose capture lives in the function object, so the ports must
    // outlive the tasks they start.
    ports.loadAllMedia = [this]() -> Task<std::vector<AlbumMediaItem>> {
      if (failLoad) throw std::runtime_error("albums folder unreadable");
      co_return items;
    };
    ports.forgetLibraryListing = [this]() -> Task<void> {
      ++listingsForgotten;
      co_return;
    };
    // Returns every record, whatever items were asked about.
    ports.readLocations = [this](std::vector<AlbumMediaItem>) -> Task<MediaMapPorts::Locations> {
      if (failRecords) throw std::runtime_error("location store unreadable");
      co_return records;
    };
    ports.indexLocations =
        [this](std::vector<AlbumMediaItem> pending, std::function<bool()> isCancelled,
               std::function<void(MediaLocationIndexProgress)> onProgress) -> Task<MediaLocationIndexProgress> {
      std::vector<std::string> ids;
      const int total = static_cast<int>(pending.size());
      int done = 0;
      for (const auto& item : pending) {
        // Asked before each file: a cancelled run keeps the records made so far, is still logged
        // and returns done below total.
        if (isCancelled()) break;
        // With 4 files this throws after 2, with 1 before the first, and with none not at all.
        // Records already made stay, but the run is not added to indexRuns.
        if (failIndex && done == total / 2) throw std::runtime_error("place list unreadable");
        ids.push_back(item.id);
        const auto found = onDisk.find(item.path);
        // A file without a position on disk gets an empty location, which marks it as looked at.
        records[MediaLocationRepository::keyFor(item)] = found == onDisk.end() ? MediaLocation{} : found->second;
        onProgress({++done, total});
        // Comes after the record and the progress report, so a test can cancel here and the next
        // file is not touched.
        if (afterIndexed) afterIndexed(done);
      }
      indexRuns.push_back(ids);
      co_return MediaLocationIndexProgress{done, total};
    };
    ports.readMark = [this]() -> Task<std::optional<LibraryScanMark>> { co_return mark; };
    ports.writeMark = [this](LibraryScanMark written) -> Task<void> {
      ++markWrites;
      mark = written;
      co_return;
    };
    ports.clearMark = [this]() -> Task<void> {
      // Does not count as a write in markWrites.
      mark.reset();
      co_return;
    };
    ports.albumTitleForItem = [this](const AlbumMediaItem& item) {
      const auto found = albumTitles.find(item.albumId);
      return found == albumTitles.end() ? std::string() : found->second;
    };
    ports.now = [this] { return clock; };
    return ports;
  }
};

}  // namespace lumarex::testing
