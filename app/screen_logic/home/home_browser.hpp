#pragma once

#include <string>

#include "screen_logic/home/home_view_state.hpp"

namespace lumarex::home {

// The kinds of view the home screen's content area can show.
enum class HomeContentKind {
  occasionItems,
  occasionsList,
  tagItems,
  tagList,
  favorites,
  allPhotos,
  allVideos,
  map,
  onThisDay,
  search,
  trash,
  album,
  loading,
  loadFailed,
  albumGrid,
};

// What the library says that the content choice depends on.
struct HomeLibraryFacts {
  // An album with the open id exists (hidden ones count).
  bool openAlbumKnown = false;
  bool firstLoadDone = false;
  bool loadFailed = false;
  bool visibleAlbumsEmpty = true;
};

// The content to show and its identity: a view of another identity starts
// fresh, one of the same identity keeps its state.
struct HomeBrowserChoice {
  HomeContentKind kind = HomeContentKind::albumGrid;
  std::string identity;
  bool operator==(const HomeBrowserChoice&) const = default;
};

// The first matching content for the state: a utility view (the occasion
// or tag items before their lists), the open album, the spinner of the
// first load, the load failure while no album is visible, else the grid.
HomeBrowserChoice buildBrowser(const HomeViewState& state, const HomeLibraryFacts& library);

}  // namespace lumarex::home
