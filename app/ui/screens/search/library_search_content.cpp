#include "ui/screens/search/library_search_content.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/started_task.hpp"
#include "core/trim_white_space.hpp"
#include "core/worker_lanes.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/media_location_repository.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown failure";
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where an event happened, in the coordinates of `widget` (an ancestor of
// the window it was delivered to); none when it is not below `widget`.
std::optional<std::pair<int, int>> eventPointIn(GdkEvent* event, Gtk::Widget& widget) {
  double x = 0, y = 0;
  if (!gdk_event_get_coords(event, &x, &y)) return std::nullopt;
  GdkWindow* own = widget.get_window() ? widget.get_window()->gobj() : nullptr;
  GdkWindow* at = event->any.window;
  while (at != nullptr && at != own) {
    gdk_window_coords_to_parent(at, x, y, &x, &y);
    at = gdk_window_get_parent(at);
  }
  if (at == nullptr) return std::nullopt;
  // A widget without a window of its own shares its parent's coordinates.
  if (!widget.get_has_window()) {
    x -= widget.get_allocation().get_x();
    y -= widget.get_allocation().get_y();
  }
  return std::pair{static_cast<int>(x), static_cast<int>(y)};
}

using Locations = std::unordered_map<std::string, MediaLocation>;
using AlbumTitles = std::unordered_map<std::string, std::string>;

// The title of each album by id, as `AlbumsProvider::albumById` finds them:
// read once on the UI thread, then asked by the index's workers.
std::shared_ptr<const AlbumTitles> albumTitles(const AlbumsProvider& albums) {
  auto titles = std::make_shared<AlbumTitles>();
  for (const Album& album : albums.albums()) titles->try_emplace(album.id, album.title);
  return titles;
}

AlbumTitleFor titleFrom(std::shared_ptr<const AlbumTitles> titles) {
  return [titles = std::move(titles)](const AlbumMediaItem& item) -> std::optional<std::string> {
    const auto found = titles->find(item.albumId);
    if (found == titles->end()) return std::nullopt;
    return found->second;
  };
}

// The stored places of a large library take a while to free: a worker
// does it, off the UI thread.
void dropOnWorker(std::shared_ptr<const Locations> locations) {
  if (!locations) return;
  WorkerLanes::process().pool(Lane::cpu).post([doomed = std::move(locations)]() mutable { doomed.reset(); },
                                              Priority::prefetch);
}

PlaceFor placeFrom(std::shared_ptr<const Locations> locations) {
  return [locations = std::move(locations)](const AlbumMediaItem& item) -> std::optional<MediaPlaceName> {
    if (!locations || locations->empty()) return std::nullopt;
    const auto found = locations->find(MediaLocationRepository::keyFor(item));
    if (found == locations->end()) return std::nullopt;
    return found->second.place;
  };
}

// A copy of a list, made on a worker.
Task<std::vector<AlbumMediaItem>> copyOnWorker(MediaItems list, std::stop_token stop) {
  co_return co_await onWorker([list = std::move(list)] { return std::vector<AlbumMediaItem>(*list); },
                              WorkerOptions{.stop = std::move(stop)});
}

bool sameIds(const std::vector<AlbumMediaItem>& a, const std::vector<AlbumMediaItem>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.id == y.id; });
}

}  // namespace

LibrarySearchContent::LibrarySearchContent(LibrarySearchServices services, std::function<void()> onClose,
                                           double horizontalPadding)
    : services_(std::move(services)),
      field_(std::make_shared<Gtk::SearchEntry>()),
      band_(services_.view.scope,
            QueryBandActions{
                .useSuggestion = [this](const LibraryPlace& place) { useSuggestion(place); },
                .removeFilter = [this](const StillHasFilter& still) { removeFilter(still); },
                .clearFilters = [this] { clearFilters(); },
            },
            horizontalPadding) {
  set_name("librarySearch-screen");
  LocaleScope& scope = services_.view.scope;

  // The field: one line, the library's own texts never taken as markup.
  field_->set_name("search-field");
  field_->set_has_frame(false);
  field_->set_hexpand(true);
  field_->set_valign(Gtk::ALIGN_CENTER);
  field_->set_activates_default(false);
  field_->get_style_context()->add_class(textRoleClass("titleMedium"));
  bindText(
      scope, *field_,
      [field = field_.get()](const std::string& hint) {
        field->set_placeholder_text(hint);
        if (auto accessible = field->get_accessible()) accessible->set_name(hint);
      },
      [&scope] { return catalogueOf(scope).searchHint(); });
  textChanged_ = field_->signal_changed().connect([this] { textChanged(); });
  // The clear icon empties the text (the entry's own) and keeps the caret.
  iconReleased_ = field_->signal_icon_release().connect(
      [this](Gtk::EntryIconPosition, const GdkEventButton*) { field_->grab_focus_without_selecting(); });
  focusIn_ = field_->signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        updateBand();
        return false;
      },
      true);
  focusOut_ = field_->signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        updateBand();
        return false;
      },
      true);

  UtilityMediaViewConfig config;
  config.key = "librarySearch";
  config.title = [&scope] { return catalogueOf(scope).searchTitle(); };
  config.ownsScrolledUnderScope = false;
  config.headerContent = field_;
  config.loader = [this](AlbumsProvider&) { return loadAndIndex(); };
  config.sharedResultFilter = [this](const utility::MediaItems& items) { return filter(items); };
  config.emptyTitle = [this] { return emptyTitle(); };
  config.emptyDescription = [this] { return emptyDescription(); };
  config.onClose = std::move(onClose);
  config.horizontalPadding = horizontalPadding;

  followLocale();
  view_ = std::make_unique<UtilityMediaViewContent>(services_.view, std::move(config));
  band_.set_margin_top(static_cast<int>(HeaderMetrics::expandedHeight()));
  overlay_.add(*view_);
  overlay_.add_overlay(band_);
  scope_ = std::make_unique<ScrolledUnderScope>(overlay_);
  add(*scope_);
  localeChanged_ = scope.signal_changed().connect([this] { followLocale(); });

  // A scroll of the results by the user puts the field away, and with it
  // the places on offer; the scroll goes on to the results.
  scrolls_ = glib::Object<GtkEventController>(
      gtk_event_controller_scroll_new(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER_SCROLL_VERTICAL));
  gtk_event_controller_set_propagation_phase(scrolls_.get(), GTK_PHASE_CAPTURE);
  scrolled_ = glib::SignalHandler(
      scrolls_.get(), g_signal_connect(scrolls_.get(), "scroll",
                                       G_CALLBACK(+[](GtkEventControllerScroll*, double, double dy, gpointer self) {
                                         if (dy != 0) static_cast<LibrarySearchContent*>(self)->onResultsScrolled();
                                       }),
                                       this));

  show_all();
  updateBand();
  auto alive = life_.token();
  addPostFrameCallback(*this, [this, alive] {
    if (alive) field_->grab_focus();
  });
}

LibrarySearchContent::~LibrarySearchContent() {
  life_.revoke();
  textChanged_.disconnect();
  iconReleased_.disconnect();
  focusIn_.disconnect();
  focusOut_.disconnect();
  localeChanged_.disconnect();
  scrolled_ = glib::SignalHandler();
  // The view's loads end with it, before the index they fill goes. As the
  // managed child of a container that is going, the box is gone already.
  if (gobj() != nullptr) remove();
  scope_->remove(overlay_);
  overlay_.Gtk::Container::remove(band_);
  overlay_.Gtk::Container::remove(*view_);
  view_.reset();
  dropOnWorker(std::move(locations_));
}

// --- Loading and indexing. ---

Task<std::vector<AlbumMediaItem>> LibrarySearchContent::loadAndIndex() {
  const std::uint64_t load = ++loads_;
  // A failure here reaches the view, which shows its error block.
  auto list = std::make_shared<const std::vector<AlbumMediaItem>>(co_await services_.loadAllMedia());
  // The view's own copy of the list is made on a worker while the places
  // are read; it ends with this load.
  StartedTask<std::vector<AlbumMediaItem>> copied(copyOnWorker(list, life_.stopToken()));
  auto locations = std::make_shared<Locations>();
  try {
    if (services_.readLocations) *locations = co_await services_.readLocations(list);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The search goes on over names, albums and dates.
    log::warning("Search: stored places not read, searching without them: " + failureText(std::current_exception()));
    locations->clear();
  }
  // A newer load answers for the view, which drops this list: it is not
  // indexed.
  if (load == loads_) {
    // The index is built on workers; the UI thread only takes it.
    SearchIndex::Built built = co_await onWorker(
        [list, titles = albumTitles(services_.view.albums), places = std::shared_ptr<const Locations>(locations)] {
          return SearchIndex::build(list, titleFrom(titles), placeFrom(places));
        },
        WorkerOptions{.stop = life_.stopToken()});
    if (load == loads_) {
      dropOnWorker(std::exchange(locations_, std::move(locations)));
      loadedList_ = list;
      if (index_.apply(std::move(built))) ++indexes_;
    }
  }
  co_await copied.ended();
  co_return copied.take();
}

void LibrarySearchContent::indexList(MediaItems list) {
  tasks_.start(indexChangedList(std::move(list)), "Search: indexing the changed list failed");
}

Task<void> LibrarySearchContent::indexChangedList(MediaItems list) {
  SearchIndex::Built built = co_await onWorker(
      [list, titles = albumTitles(services_.view.albums), places = locations_] {
        return SearchIndex::build(list, titleFrom(titles), placeFrom(places));
      },
      WorkerOptions{.stop = life_.stopToken()});
  // A newer list took its place meanwhile: that one is being indexed.
  if (list != viewList_) co_return;
  if (!index_.apply(std::move(built))) co_return;
  ++indexes_;
  // The answers again, from the new index.
  refresh();
}

SharedMediaItems LibrarySearchContent::filter(const utility::MediaItems& items) {
  if (!view_) return SharedMediaItems(MediaItemOrder());
  const std::uint64_t version = view_->listVersion();
  if (!viewList_ || version != viewListVersion_) {
    viewListVersion_ = version;
    if (loadedList_ && sameIds(*loadedList_, items)) {
      viewList_ = loadedList_;
    } else {
      // An item action or the viewer changed the list: the changed records
      // are indexed anew, with the places read at the load.
      viewList_ = std::make_shared<const std::vector<AlbumMediaItem>>(items);
      indexList(viewList_);
    }
    loadedList_.reset();
    updateBand();
  }
  // The index's answer points into the indexed list and is the same one
  // while the text and list stay: no record is copied per keystroke.
  return index_.filter(query_, viewList_, services_.now());
}

// --- The text. ---

void LibrarySearchContent::textChanged() {
  const std::string text = field_->get_text();
  if (text == query_) return;
  query_ = text;
  suggestionsDismissed_ = false;
  refresh();
}

void LibrarySearchContent::setQuery(const std::string& text) {
  field_->set_text(text);
  field_->grab_focus_without_selecting();
  field_->set_position(-1);
  // set_text reported the change already, unless the text was the same.
  textChanged();
}

void LibrarySearchContent::useSuggestion(const LibraryPlace& place) {
  const std::string word = currentWord();
  const std::string text = query_.substr(0, query_.size() - word.size()) + place.name + " ";
  setQuery(text);
  suggestionsDismissed_ = true;
  updateBand();
}

void LibrarySearchContent::removeFilter(const StillHasFilter& still) {
  setQuery(withoutFilter(query_, still, [this](std::string_view text) { return parseFresh(text); }));
}

void LibrarySearchContent::clearFilters() {
  setQuery(withoutFilters(query_, [this](std::string_view text) { return parseFresh(text); }));
}

MediaSearchQuery LibrarySearchContent::parseFresh(std::string_view text) const {
  return index_.parseFresh(text, services_.now());
}

std::string LibrarySearchContent::currentWord() const {
  std::size_t start = query_.size();
  while (start > 0 && !isBlank(query_[start - 1])) --start;
  return query_.substr(start);
}

void LibrarySearchContent::followLocale() {
  index_.useLocale(services_.view.scope.locale());
  if (view_) refresh();
}

void LibrarySearchContent::refresh() {
  if (!view_) return;
  view_->refilter();
  updateBand();
}

void LibrarySearchContent::updateBand() {
  QueryBandInputs inputs;
  inputs.query = index_.parse(query_, services_.now());
  // Offered only while the field has the focus and none was just taken.
  if (field_->has_focus() && !suggestionsDismissed_ && !index_.directory().places.empty())
    inputs.suggestions = index_.suggestionsFor(currentWord());
  inputs.placeLabels = index_.placeLabels();
  inputs.dayFormat =
      SearchDayFormat{.locale = services_.view.scope.locale(), .pattern = index_.dateSymbols().dayPattern};
  band_.update(std::move(inputs));
}

void LibrarySearchContent::onResultsScrolled() {
  if (!view_ || !field_->has_focus()) return;
  AlbumMediaBrowser* browser = view_->browser();
  if (browser == nullptr) return;
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return;
  const auto point = eventPointIn(event, *this);
  gdk_event_free(event);
  if (!point) return;
  // Over the results, and not over the band that lies on them.
  const auto inside = [this, &point](Gtk::Widget& widget) {
    int x = 0, y = 0;
    if (!translate_coordinates(widget, point->first, point->second, x, y)) return false;
    return widget.get_mapped() && x >= 0 && y >= 0 && x < widget.get_allocated_width() &&
           y < widget.get_allocated_height();
  };
  if (!inside(*browser) || (band_.get_visible() && inside(band_))) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
}

std::string LibrarySearchContent::emptyTitle() const {
  const AppLocalizations& texts = catalogueOf(services_.view.scope);
  return trimWhiteSpace(query_).empty() ? texts.searchPromptTitle() : texts.searchEmptyTitle();
}

std::string LibrarySearchContent::emptyDescription() const {
  const AppLocalizations& texts = catalogueOf(services_.view.scope);
  return trimWhiteSpace(query_).empty() ? texts.searchPromptDescription() : texts.searchEmptyDescription();
}

}  // namespace lumarex::ui
