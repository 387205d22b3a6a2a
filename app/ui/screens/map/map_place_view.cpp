/*
 * Turns an opened map place into a configuration for the utility media grid. The grid's loader
 * fetches the whole library and the result filter then narrows it to the ids gathered here. The
 * closures own their title and ids, so the configuration can outlive this object, but the locale
 * scope is held by reference.
 */
#include "ui/screens/map/map_place_view.hpp"

#include "providers/albums/albums_provider.hpp"
#include "screen_logic/map/media_map_state.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr int kWideWindow = 900;

}  // namespace

UtilityMediaViewConfig MapPlaceView::config(LocaleScope& scope, std::function<void()> onClose, int windowWidth) const {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const AlbumMediaItem& item : items) ids.push_back(item.id);
  UtilityMediaViewConfig config;
  config.key = "map-place";
  config.title = [title = title] { return title; };
  config.ownsScrolledUnderScope = true;
  config.loader = [](AlbumsProvider& albums) { return albums.loadAllMedia(); };
  config.resultFilter = [ids = std::move(ids)](const utility::MediaItems& all) { return mapPlaceItems(all, ids); };
  config.emptyTitle = [&scope] { return catalogueOf(scope).mapPlaceEmptyTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).mapPlaceEmptyDescription(); };
  config.onClose = std::move(onClose);
  // The limit itself counts as wide: 900 gives a padding of 24, 899 gives 16.
  config.horizontalPadding = windowWidth >= kWideWindow ? 24 : 16;
  return config;
}

}  // namespace lumarex::ui
