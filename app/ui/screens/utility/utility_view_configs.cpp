/*
 * Describes utility media views as data: each public function fills a UtilityMediaViewConfig with
 * a key, texts, a loader and a result filter. They all start from base, which copies the
 * navigation and layout values out of the request. The loader asks the AlbumsProvider for items,
 * and the filter is a pure function from one item list to another. Catalogue texts are looked up
 * through a captured `scope` reference on each call, so the scope must outlive the config.
 */
#include "ui/screens/utility/utility_view_configs.hpp"

#include <algorithm>

#include "providers/albums/albums_provider.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

using Items = std::vector<AlbumMediaItem>;

// Turns a test on one item into a filter on a whole list. The result is a new list in the input's
// order, the input is left alone, and an empty list gives an empty list.
utility::ResultFilter keepIf(std::function<bool(const AlbumMediaItem&)> keep) {
  return [keep = std::move(keep)](const Items& all) {
    Items kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept), keep);
    return kept;
  };
}

// Only the parts shared by all these views are set here; a caller still has to add title, loader,
// filter and empty texts. The request is copied from, so it may go away afterwards.
UtilityMediaViewConfig base(const HomeUtilityRequest& request, std::string key) {
  UtilityMediaViewConfig config;
  config.key = std::move(key);
  config.onClose = request.onBack;
  config.onToggleSidebar = request.onToggleSidebar;
  config.sidebarOpen = request.sidebarOpen;
  config.horizontalPadding = request.horizontalPadding;
  return config;
}

}  // namespace

// The filter states the same rule as the loader, so a list that holds an item no longer marked as
// favorite can be narrowed without another load.
UtilityMediaViewConfig favoritesViewConfig(LocaleScope& scope, const HomeUtilityRequest& request) {
  auto config = base(request, "favorites");
  config.title = [&scope] { return catalogueOf(scope).sidebarFavoritesAction(); };
  config.loader = [](AlbumsProvider& albums) { return albums.loadFavoriteItems(); };
  config.resultFilter = keepIf([](const AlbumMediaItem& item) { return item.isFavorite; });
  config.emptyTitle = [&scope] { return catalogueOf(scope).emptyFavoritesTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).emptyFavoritesDescription(); };
  return config;
}

UtilityMediaViewConfig allPhotosViewConfig(LocaleScope& scope, const HomeUtilityRequest& request) {
  auto config = base(request, "allPhotos");
  config.title = [&scope] { return catalogueOf(scope).sidebarAllPhotosAction(); };
  config.loader = [](AlbumsProvider& albums) { return albums.loadAllPhotos(); };
  // Tests the item's type alone, so videos drop out of any list passed in.
  config.resultFilter = keepIf([](const AlbumMediaItem& item) { return item.type == AlbumMediaType::image; });
  config.emptyTitle = [&scope] { return catalogueOf(scope).emptyAllPhotosTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).emptyAllPhotosDescription(); };
  return config;
}

UtilityMediaViewConfig allVideosViewConfig(LocaleScope& scope, const HomeUtilityRequest& request) {
  auto config = base(request, "allVideos");
  config.title = [&scope] { return catalogueOf(scope).sidebarAllVideosAction(); };
  config.loader = [](AlbumsProvider& albums) { return albums.loadAllVideos(); };
  config.resultFilter = keepIf([](const AlbumMediaItem& item) { return item.type == AlbumMediaType::video; });
  config.emptyTitle = [&scope] { return catalogueOf(scope).emptyAllVideosTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).emptyAllVideosDescription(); };
  return config;
}

// `tag` is captured by value in the title, loader and filter, since the parameter is gone once
// this returns. The prefix keeps keys apart: a tag called \"favorites\" gets the key
// \"tag:favorites\", not the \"favorites\" of the favorites view.
UtilityMediaViewConfig tagItemsViewConfig(LocaleScope& scope, const HomeUtilityRequest& request, std::string tag) {
  auto config = base(request, "tag:" + tag);
  config.title = [tag] { return tag; };
  config.loader = [tag](AlbumsProvider& albums) { return albums.loadItemsWithTag(tag); };
  // The comparison is exact and case-sensitive: \"Beach\" does not match an item tagged \"beach\".
  // An item without tags is dropped.
  config.resultFilter = keepIf([tag](const AlbumMediaItem& item) {
    return std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end();
  });
  config.emptyTitle = [&scope] { return catalogueOf(scope).emptyTagPhotosTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).emptyTagPhotosDescription(); };
  return config;
}

// An occasion is a fixed list of ids and not a property of the items, so the loader fetches all
// media and the filter picks the members by id.
UtilityMediaViewConfig occasionItemsViewConfig(LocaleScope& scope, const HomeUtilityRequest& request,
                                               home::OccasionSelection occasion, std::vector<std::string> itemIds) {
  auto config = base(request, "occasion:" + occasion.occasionId);
  // The title is a copy of the occasion's text, so unlike the catalogue texts it does not follow
  // the locale.
  config.title = [title = occasion.title] { return title; };
  config.loader = [](AlbumsProvider& albums) { return albums.loadAllMedia(); };
  config.resultFilter = [ids = std::move(itemIds)](const Items& all) { return utility::itemsInOrder(all, ids); };
  config.emptyTitle = [&scope] { return catalogueOf(scope).occasionsEmptyTitle(); };
  config.emptyDescription = [&scope] { return catalogueOf(scope).occasionsEmptyDescription(); };
  return config;
}

}  // namespace lumarex::ui
