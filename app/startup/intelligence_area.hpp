#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "providers/neighbours/counted_views.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/place_list.hpp"
#include "startup/intelligence_services.hpp"

namespace lumarex {

struct CompositionRoot;

// The intelligence area's objects, owned by the composition root.
struct IntelligenceArea {
  // The app's packaged assets, where the place list lies; set by the app's
  // entry from its host before the start.
  std::filesystem::path assetDirectory;
  std::unique_ptr<MediaViewCountRepository> viewCounts;
  std::unique_ptr<PlaceList> placeList;
  // The viewer's views, counted in `viewCounts`.
  std::unique_ptr<CountedViews> countedViews;
  std::unique_ptr<MediaLocationIndexer> locationIndexer;
  std::optional<IntelligenceServices> services;
};

// Builds the view-count store and the place list over the derived stores of
// the library area, and publishes the group; needs the albums state.
void buildIntelligenceArea(CompositionRoot& root);

}  // namespace lumarex
