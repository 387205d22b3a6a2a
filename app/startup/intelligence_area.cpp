/*
 * Builds the view counts, place list and location indexer, then publishes them together with the
 * derived stores that the library area owns. The indexer and the group take references to those
 * stores, so buildAlbumsProvider must have run.
 */
#include "startup/intelligence_area.hpp"

#include "services/worker/killable_worker.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

void buildIntelligenceArea(CompositionRoot& root) {
  IntelligenceArea& area = root.intelligence;
  LibraryArea& library = root.library;
  area.viewCounts = std::make_unique<MediaViewCountRepository>(root.boxes, root.media.clock);
  // The asset directory must be set by now, as it is read here once.
  area.placeList = std::make_unique<PlaceList>(PlaceList::inAssets(area.assetDirectory));
  area.countedViews = std::make_unique<CountedViews>(*area.viewCounts);
  area.locationIndexer = std::make_unique<MediaLocationIndexer>(MediaLocationIndexer::Services{
      .store = *library.places,
      .placeList = *area.placeList,
      .openPreferences = [&root] { return root.preferences.open(); },
      .readChunk = killablePositionChunkJob(KillableWorker::platform()),
  });
  area.services.emplace(IntelligenceServices{
      .occasions = *library.occasions,
      .places = *library.places,
      .scanMarks = *library.scanMarks,
      .hashes = *library.hashes,
      .viewCounts = *area.viewCounts,
      .placeList = *area.placeList,
      .locationIndexer = *area.locationIndexer,
  });
}

}  // namespace lumarex
