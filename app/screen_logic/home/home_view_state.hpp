#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "screen_logic/home/sidebar_utility_action.hpp"
#include "screen_logic/layout/tile_layout.hpp"

namespace lumarex::home {

// The occasion whose items the occasions view shows, with its display
// title.
struct OccasionSelection {
  std::string occasionId;
  std::string title;
  bool operator==(const OccasionSelection&) const = default;
};

// What a back request did in the home screen.
enum class HomeBackOutcome {
  // Only the narrow layout's drawer is to close; the state is unchanged.
  closeDrawer,
  tagListShown,
  occasionsListShown,
  utilityClosed,
};

// The home screen's navigation: which album is open, which utility view
// replaces the albums, and which album the sidebar and grid mark. Every
// transition changes these fields at once and then runs `onChanged`, after
// which the screen rebuilds. Nothing here is stored; a new screen starts at
// the albums (or at its initial album).
class HomeViewState {
 public:
  // Whether the albums state still knows an album with this id.
  using AlbumKnown = std::function<bool(const std::string& id)>;

  explicit HomeViewState(std::optional<std::string> initialAlbumId = std::nullopt);

  const std::optional<std::string>& openAlbumId() const { return openAlbumId_; }
  const std::optional<TileRect>& openAlbumSourceRect() const { return openAlbumSourceRect_; }
  const std::optional<SidebarUtilityAction>& activeUtility() const { return activeUtility_; }
  const std::optional<std::string>& albumBeforeUtility() const { return albumBeforeUtility_; }
  const std::optional<std::string>& selectedTag() const { return selectedTag_; }
  const std::optional<OccasionSelection>& selectedOccasion() const { return selectedOccasion_; }
  // "" for none.
  const std::string& highlightedAlbumId() const { return highlightedAlbumId_; }
  bool desktopSidebarOpen() const { return desktopSidebarOpen_; }
  // The albums entry is marked while neither an album nor a utility view
  // shows.
  bool albumsEntrySelected() const { return !openAlbumId_ && !activeUtility_; }
  // On-this-day takes the whole window and handles its own back requests.
  bool fullWindowContent() const { return activeUtility_ == SidebarUtilityAction::onThisDay; }

  void openAlbumView(const std::string& albumId, std::optional<TileRect> sourceRect = std::nullopt);
  void closeAlbumView();
  void openAlbumsList();
  void handleSidebarUtilityAction(SidebarUtilityAction action);
  void closeUtilityView(const AlbumKnown& known);
  HomeBackOutcome handleUtilityBack(bool drawerOpen, const AlbumKnown& known);
  void toggleDesktopSidebar();
  // A sidebar row: opens the album when it is known, else changes nothing.
  void selectSidebarAlbum(const std::string& albumId, const AlbumKnown& known);
  // A card of the album grid.
  void openGridAlbum(const std::string& albumId, TileRect cardRect);
  void chooseTag(std::string tag);
  void chooseOccasion(OccasionSelection occasion);
  // An album created, imported, linked or given a new title.
  void highlightAlbum(std::string albumId);
  // An album the user deleted: its highlight goes, and so does the open
  // album view when it shows that album, however it was opened.
  void albumDeleted(const std::string& albumId);

  std::function<void()> onChanged;

 private:
  void changed();

  std::optional<std::string> openAlbumId_;
  std::optional<TileRect> openAlbumSourceRect_;
  std::optional<SidebarUtilityAction> activeUtility_;
  std::optional<std::string> albumBeforeUtility_;
  std::optional<std::string> selectedTag_;
  std::optional<OccasionSelection> selectedOccasion_;
  std::string highlightedAlbumId_;
  bool desktopSidebarOpen_ = true;
};

// The album with `id` in `albums`, or null when the id is none or empty or
// no album has it. Works on any record with an `id` text.
template <typename Record>
const Record* findAlbumById(const std::vector<Record>& albums, const std::optional<std::string>& id) {
  if (!id || id->empty()) return nullptr;
  auto found = std::find_if(albums.begin(), albums.end(), [&](const Record& album) { return album.id == *id; });
  return found == albums.end() ? nullptr : &*found;
}

// The albums whose id is not hidden, in list order.
template <typename Record>
std::vector<Record> visibleAlbums(const std::vector<Record>& albums, const std::vector<std::string>& hiddenIds) {
  if (hiddenIds.empty()) return albums;
  const std::set<std::string> hidden(hiddenIds.begin(), hiddenIds.end());
  std::vector<Record> visible;
  visible.reserve(albums.size());
  std::copy_if(albums.begin(), albums.end(), std::back_inserter(visible),
               [&](const Record& album) { return !hidden.contains(album.id); });
  return visible;
}

// The highlight handed to the sidebar and the grid: kept while any album
// (hidden ones too) has the id, else "".
template <typename Record>
std::string effectiveHighlight(const std::vector<Record>& albums, const std::string& highlightedAlbumId) {
  return findAlbumById(albums, std::optional<std::string>(highlightedAlbumId)) ? highlightedAlbumId : std::string();
}

}  // namespace lumarex::home
