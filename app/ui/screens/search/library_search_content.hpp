#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/searchentry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "engine/glib_handles.hpp"
#include "repositories/media_location.hpp"
#include "services/intelligence/media_search.hpp"
#include "ui/screens/search/query_band.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex::ui {

// Reads the stored places of items, by `MediaLocationRepository::keyFor`.
using SearchLocationReader = std::function<Task<std::unordered_map<std::string, MediaLocation>>(MediaItems)>;

struct LibrarySearchServices {
  UtilityMediaViewServices view;
  // Every item of the library (`AlbumsProvider::loadAllMedia`).
  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  SearchLocationReader readLocations;
  // The current time, which relative dates ("last summer") count from.
  std::function<localtime::Moment()> now;
};

// The search utility: one line typed into the header's field looks through
// every item of the library (file name, album title, date and place), with
// the query band under the header offering the library's places for the
// word being typed and the filters the text was understood to mean. The
// utility media view loads the library and shows the matches; this screen
// builds the index of each loaded list and filters it. Nothing is kept
// when it closes.
class LibrarySearchContent : public Gtk::EventBox {
 public:
  LibrarySearchContent(LibrarySearchServices services, std::function<void()> onClose, double horizontalPadding);
  ~LibrarySearchContent() override;

  Gtk::SearchEntry& field() { return *field_; }
  UtilityMediaViewContent& view() { return *view_; }
  QueryBand& band() { return band_; }
  const std::string& queryText() const { return query_; }
  const SearchIndex& index() const { return index_; }
  // Lists indexed since the screen opened.
  int indexesBuilt() const { return indexes_; }

  // Replaces the word being typed with the place's name and a blank, and
  // offers no more places until the text changes.
  void useSuggestion(const LibraryPlace& place);
  // Rewrites the text without one filter.
  void removeFilter(const StillHasFilter& still);
  // Rewrites the text without every filter it can.
  void clearFilters();

 private:
  Task<std::vector<AlbumMediaItem>> loadAndIndex();
  SharedMediaItems filter(const utility::MediaItems& items);
  // Indexes a list an item action or the viewer left, on workers; the index
  // of the older list answers (by id) until then.
  void indexList(MediaItems list);
  Task<void> indexChangedList(MediaItems list);
  void setQuery(const std::string& text);
  void textChanged();
  void followLocale();
  void refresh();
  void updateBand();
  std::string currentWord() const;
  MediaSearchQuery parseFresh(std::string_view text) const;
  void onResultsScrolled();
  std::string emptyTitle() const;
  std::string emptyDescription() const;

  LibrarySearchServices services_;
  std::string query_;
  bool suggestionsDismissed_ = false;
  SearchIndex index_;
  int indexes_ = 0;
  // The stored places of the last loaded list, by key, kept to index the
  // lists the item actions and the viewer leave behind.
  std::shared_ptr<const std::unordered_map<std::string, MediaLocation>> locations_;
  // Loads started: only the newest one's list is indexed, as only it
  // reaches the view.
  std::uint64_t loads_ = 0;
  // The list the newest load indexed, until the view takes it.
  MediaItems loadedList_;
  // The list the view holds, as the index knows it, and its version.
  MediaItems viewList_;
  std::uint64_t viewListVersion_ = 0;

  std::shared_ptr<Gtk::SearchEntry> field_;
  Gtk::Overlay overlay_;
  QueryBand band_;
  std::unique_ptr<ScrolledUnderScope> scope_;
  std::unique_ptr<UtilityMediaViewContent> view_;
  glib::Object<GtkEventController> scrolls_;
  glib::SignalHandler scrolled_;
  sigc::connection textChanged_;
  sigc::connection iconReleased_;
  sigc::connection focusIn_;
  sigc::connection focusOut_;
  sigc::connection localeChanged_;
  LifeGuard life_;
  // Last: its tasks end before the members they read.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
