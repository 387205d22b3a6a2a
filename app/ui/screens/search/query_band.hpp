#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/intelligence/media_place_directory.hpp"
#include "models/intelligence/media_search_query.hpp"
#include "models/intelligence/search_filters.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// What the band shows: the places offered for the word being typed and the
// filters the text was understood to mean.
struct QueryBandInputs {
  MediaSearchQuery query;
  // Empty: no places part.
  std::vector<LibraryPlace> suggestions;
  std::unordered_map<std::string, std::string> placeLabels;
  SearchDayFormat dayFormat;
};

struct QueryBandActions {
  std::function<void(const LibraryPlace&)> useSuggestion;
  std::function<void(const StillHasFilter&)> removeFilter;
  std::function<void()> clearFilters;
};

// The strip over the search results under the header: "Places in your
// library" with a chip per offered place, and "Looking for" with a
// removable chip per filter and Clear. It takes every click on it, and its
// buttons never take the focus, so a click on it leaves the caret in the
// search field. Hidden while it has nothing to show. Texts from the library
// (place names) are shown as they are, never as markup.
class QueryBand : public Gtk::EventBox {
 public:
  QueryBand(LocaleScope& scope, QueryBandActions actions, double horizontalPadding);
  ~QueryBand() override;

  // Rebuilds the parts whose content changed.
  void update(QueryBandInputs inputs);

  bool showsPlaces() const { return places_.get_visible(); }
  bool showsFilters() const { return filters_.get_visible(); }
  // The labels of the shown chips, in order.
  std::vector<std::string> placeChipLabels() const { return placeLabels_; }
  std::vector<std::string> filterChipLabels() const;

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void rebuildPlaces(const std::vector<LibraryPlace>& suggestions);
  void rebuildFilters(std::vector<SearchFilterChip> chips);

  LocaleScope& scope_;
  QueryBandActions actions_;
  QueryBandInputs inputs_;
  std::vector<std::string> placeLabels_;
  std::vector<SearchFilterChip> chips_;
  // The language the chips were made in (their texts and names).
  std::string builtLocale_;
  bool built_ = false;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box places_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label placesCaption_;
  Gtk::FlowBox placeChips_;
  Gtk::Box filters_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label filtersCaption_;
  Gtk::FlowBox filterChips_;
};

}  // namespace lumarex::ui
