/*
 * Keeps a GTK overlay in step with the `MediaMapState` it owns. A change of that state or of the
 * locale runs `follow()`, which sets the refresh button, banner, body, pins and header from the
 * state's current values; the body and pin steps remember what they last showed and skip work when
 * nothing differs. Input travels the other way: buttons and map signals call the state, and a
 * place it hands back goes through `open()` to the caller's `openPlace`. Loading waits for an idle
 * callback, so the constructor only lays out widgets.
 */
#include "ui/screens/map/media_map_content.hpp"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kEmptyIcon = 48;
constexpr int kFitPadding = 48;
// Caps the zoom of a fit: photographs taken at one spot span no area, so the bounds alone would
// set no limit.
constexpr int kFitMaxZoom = 11;

Gtk::Label* wrappingLabel(const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  // Caps the natural width, so a long sentence wraps instead of asking for one wide line.
  label->set_max_width_chars(48);
  return label;
}

// Serves both as the column's top margin and as extra top padding in a fit. The two stand in for
// each other, so they must come from the same figure.
int headerHeight() {
  return static_cast<int>(HeaderMetrics::expandedHeight());
}

}  // namespace

// The state is made from `services_.ports`, not from the parameter, which has been moved from by
// then. This relies on `services_` being declared before `state_` in the class.
MediaMapContent::MediaMapContent(MediaMapContentServices services, std::function<void()> onBack,
                                 double horizontalPadding)
    : services_(std::move(services)),
      onBack_(std::move(onBack)),
      horizontalPadding_(horizontalPadding),
      state_(std::make_unique<MediaMapState>(services_.ports)) {
  ensureUtilityStyles();
  set_name("map");
  bodySlot_.set_name("map-body");
  column_.pack_start(bannerSlot_, false, false);
  column_.pack_start(bodySlot_, true, true);
  add(column_);
  row_.set_name("map-header-row");
  // Callbacks hold this token by value and test it before touching `this`, so one that fires after
  // the destructor has revoked it does nothing.
  auto alive = life_.token();
  row_.pack_start(
      *makeUtilityIconButton(
          services_.scope, "map-back", "go-previous-symbolic", [this] { return texts().backButtonLabel(); }, true,
          [this, alive] {
            if (alive && onBack_) onBack_();
          }),
      false, false);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("map-title");
  title->get_style_context()->add_class(utility_class::title);
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_single_line_mode(true);
  title->set_margin_start(static_cast<int>(HeaderMetrics::leadingGap()));
  bindLabel(services_.scope, *title, [this] { return texts().mapTitle(); });
  row_.pack_start(*title, true, true);
  // The pointer is kept because `follow()` greys the button out while an indexing run is going on.
  refresh_ = makeUtilityIconButton(
      services_.scope, "map-rescan", "view-refresh-symbolic", [this] { return texts().libraryRescanTooltip(); }, true,
      [this, alive] {
        if (alive) tasks_.start(state_->rescan(), "Map: rescan failed");
      });
  row_.pack_start(*refresh_, false, false);
  // `follow()` makes a new header only when the over-content flag changes, and that flag starts
  // out false. Without this call the scanning view would have no header at all.
  showHeader(false);
  changed_ = state_->signal_changed().connect([this] { follow(); });
  localeChanged_ = services_.scope.signal_changed().connect([this] { follow(); });
  // `built_` is still unset here, so this first pass is bound to build a body.
  follow();
  show_all();
  // The first load starts once the screen has drawn its first frame.
  firstFrame_ = Glib::signal_idle().connect([this, alive] {
    if (alive) state_->start();
    // Returning false drops the idle source after one run; true would start the load again and
    // again.
    return false;
  });
}

// The order matters. The token goes first, so late callbacks turn into no-ops; then the signals,
// so nothing calls `follow()` on a half-dismantled view; then the tasks, because a rescan works on
// `state_`. The state itself goes last.
MediaMapContent::~MediaMapContent() {
  life_.revoke();
  firstFrame_.disconnect();
  changed_.disconnect();
  localeChanged_.disconnect();
  for (auto& connection : mapSignals_) connection.disconnect();
  tasks_.stopAll();
  // Leaving moves the generation on: a running indexer stops at its next
  // check and no mark is written.
  state_.reset();
}

const AppLocalizations& MediaMapContent::texts() const {
  return catalogueOf(services_.scope);
}

// `showBody()` must run before `showPins()` and before the header choice, as both read the `body_`
// it sets.
void MediaMapContent::follow() {
  if (refresh_ != nullptr) refresh_->set_sensitive(!state_->indexing());
  showBanner();
  showBody();
  showPins();
  // The map runs under the header only when no indexing is going on. During indexing the column
  // starts below the header, which leaves the banner uncovered.
  const bool over = body_ == Body::map && !state_->indexing();
  column_.set_margin_top(over ? 0 : headerHeight());
  if (over != overContent_) showHeader(over);
  // The message appears once per failure, although `follow()` runs on every change. The flag is
  // cleared only when no load is running and the last one did not fail; while a load runs it is
  // left as it is.
  if (state_->loadFailed() && !state_->loading()) {
    if (!failureShown_) {
      failureShown_ = true;
      showMessage(services_.key, SnackBar{.text = texts().storageOperationFailedMessage()});
    }
  } else if (!state_->loading()) {
    failureShown_ = false;
  }
}

// Whether the header lies over content is fixed when the shell is made, so a change means a new
// shell around the same `row_`.
void MediaMapContent::showHeader(bool overContent) {
  overContent_ = overContent;
  if (shell_) {
    // A GTK widget can have only one parent, so the row has to leave the old shell before the new
    // one takes it. Its buttons and their handlers carry over.
    if (Gtk::Container* parent = row_.get_parent()) parent->remove(row_);
    // Named in full because `Gtk::Bin` has a `remove()` without arguments that hides this one.
    Gtk::Container::remove(*shell_);
    shell_.reset();
  }
  shell_ = std::make_unique<UtilityHeaderShell>(row_, UtilityHeaderShellOptions{.horizontalPadding = horizontalPadding_,
                                                                                .collapsible = false,
                                                                                .overImage = false,
                                                                                .overContent = overContent});
  shell_->set_name("map-header");
  shell_->set_valign(Gtk::ALIGN_START);
  add_overlay(*shell_);
  // A shell made after construction is not covered by the constructor's `show_all()`, so it has to
  // show itself.
  shell_->show_all();
}

// With no photographs placed yet, the scanning body carries its own progress line and stop button,
// and the banner would only double them.
void MediaMapContent::showBanner() {
  // The banner sits under the header only while the map shows.
  if (!state_->indexing() || !state_->placed() || state_->placed()->empty()) {
    bannerSlot_.hideBanner();
    return;
  }
  bannerSlot_.showBanner(PlaceIndexingBanner::Inputs{
      .done = state_->indexedDone(), .total = state_->indexedTotal(), .onStop = [this, alive = life_.token()] {
        if (alive) state_->stop();
      }});
}

void MediaMapContent::showBody() {
  Built next;
  const auto& placed = state_->placed();
  // Null means no result yet, which differs from an empty result: the first shows the scanning
  // view, the second may lead to the empty view.
  if (!placed) {
    next.body = Body::scanning;
  } else if (!placed->empty() || state_->loadFailed()) {
    // A failed load shows a neutral map and a message, never the claim that
    // no photograph has a location.
    next.body = Body::map;
  } else if (state_->indexing()) {
    next.body = Body::scanningWithStop;
  } else {
    next.body = Body::empty;
  }
  next.locale = services_.scope.locale();
  // Same body and same locale keep the widget. When indexing moves from 3 of 9 to 4 of 9, only the
  // progress label changes and the spinner is not restarted.
  if (built_ == next) {
    showProgress();
    return;
  }
  built_ = next;
  body_ = next.body;
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  // The label belonged to the body widget just destroyed, so the pointer must not outlive it.
  progress_ = nullptr;
  // The map is detached but not destroyed, so coming back to it reuses the same view.
  if (map_ && map_->widget().get_parent()) bodySlot_.remove(map_->widget());
  switch (body_) {
    case Body::scanning:
      bodyWidget_ = buildScanning(false);
      break;
    case Body::scanningWithStop:
      bodyWidget_ = buildScanning(true);
      break;
    case Body::empty:
      bodyWidget_ = buildEmpty();
      break;
    case Body::map:
      break;
  }
  if (body_ == Body::map) {
    // The signals are connected together with the one creation of the map. Connecting them on each
    // return to the map would make a single tap act several times.
    if (!map_) {
      map_ = services_.makeMap();
      map_->setTileCredit(services_.tileCredit);
      auto alive = life_.token();
      mapSignals_.push_back(map_->cameraChanged().connect([this, alive](int level) {
        if (alive) state_->cameraChanged(level);
      }));
      mapSignals_.push_back(map_->pinTapped().connect([this, alive](const std::string& id) {
        if (alive) open(state_->tapPin(id));
      }));
      mapSignals_.push_back(map_->pinDoubleTapped().connect([this, alive](const std::string& id) {
        if (alive) open(state_->doubleTapPin(id));
      }));
      mapSignals_.push_back(map_->labelTapped().connect([this, alive] {
        if (alive) open(state_->tapLabel());
      }));
      mapSignals_.push_back(map_->mapTapped().connect([this, alive] {
        if (alive) state_->tapMap();
      }));
    }
    map_->widget().set_vexpand(true);
    bodySlot_.pack_start(map_->widget(), true, true);
    map_->widget().show_all();
    // Leaves early because `bodyWidget_` is null for the map, and the lines below dereference it.
    return;
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  bodyWidget_->show_all();
  showProgress();
}

// Does nothing unless a scanning view is up. With a total of 0 there is nothing to count against,
// so the line is hidden.
void MediaMapContent::showProgress() {
  if (progress_ == nullptr) return;
  const int total = state_->indexedTotal();
  progress_->set_visible(total > 0);
  progress_->set_text(total > 0 ? texts().duplicatesProgress(state_->indexedDone(), total) : std::string());
}

void MediaMapContent::showPins() {
  if (!map_ || body_ != Body::map) return;
  const auto* placed = state_->placed();
  map_->setTexts(texts());
  // A failed load says so in the bar rather than counting no photographs.
  map_->setPlacedCount(state_->loadFailed() || placed == nullptr ? std::nullopt
                                                                 : std::optional(static_cast<int>(placed->size())));
  // `Body::map` is picked only when `placed()` is non-null, and `showBody()` has just run, which
  // is why `*placed` can be read here.
  if (state_->takeFitRequest()) {
    std::vector<GeoPoint> points;
    for (const PlacedMedia& one : *placed) points.push_back(one.position());
    // With a header 60 high the top padding is 48 + 60 = 108, keeping pins out from under it.
    // During indexing the map already starts below the header, so 48 is enough.
    const int top = kFitPadding + (state_->indexing() ? 0 : headerHeight());
    map_->fitBounds(points, MapPadding{kFitPadding, top, kFitPadding, kFitPadding}, kFitMaxZoom);
  }
  const MediaMapPlace* selected = state_->selectedPlace();
  std::optional<std::string> selectedId;
  // A pin goes by the id of its place's first item, here and in the loop below; the two must match
  // for the selection to find its pin. Each place needs at least one item.
  if (selected != nullptr) selectedId = selected->items.front().item().id;
  // The pins are made again only when the groups or the selection changed.
  const PinsShown shown{state_->placesRevision(), selectedId};
  if (pinsShown_ != shown) {
    pinsShown_ = shown;
    std::vector<MapPin> pins;
    pins.reserve(state_->places().size());
    for (const MediaMapPlace& place : state_->places()) {
      const PlacedMedia& first = place.items.front();
      pins.push_back(MapPin{.id = first.item().id,
                            .position = place.centre,
                            .thumbnailPath = first.item().path,
                            .count = static_cast<int>(place.items.size()),
                            .town = first.place() ? first.place()->town : std::string()});
    }
    map_->setPins(std::move(pins), selectedId);
  }
  std::optional<MapLabel> label;
  // Worked out on each pass, since album titles and the language can change while the groups and
  // the selection stay the same. The comparison below keeps an unchanged label from being set
  // again.
  if (selected != nullptr) {
    const MediaMapLabelText text = mediaMapLabelText(
        *selected, [this](const AlbumMediaItem& item) { return state_->albumTitleOf(item); }, texts());
    label = MapLabel{.title = text.title, .subtitle = text.subtitle, .detail = text.detail};
  }
  if (label != labelShown_) {
    labelShown_ = label;
    map_->setLabel(std::move(label));
  }
}

// An empty place means the tap opened nothing. The page takes its title from the same function as
// the pin's label, so the two agree.
void MediaMapContent::open(const std::optional<MediaMapPlace>& place) {
  if (!place || !services_.openPlace) return;
  const MediaMapLabelText text = mediaMapLabelText(
      *place, [this](const AlbumMediaItem& item) { return state_->albumTitleOf(item); }, texts());
  std::vector<AlbumMediaItem> items;
  items.reserve(place->items.size());
  for (const PlacedMedia& one : place->items) items.push_back(one.item());
  services_.openPlace(text.title, std::move(items));
}

// Also points `progress_` at the new label, so the caller must clear the old pointer before
// calling and fill in the text afterwards.
std::unique_ptr<Gtk::Widget> MediaMapContent::buildScanning(bool withStop) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name("map-scanning");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("map-scanning-spinner");
  spinner->set_size_request(kSpinnerSize, kSpinnerSize);
  spinner->start();
  auto* label = wrappingLabel("map-scanning-text");
  label->get_style_context()->add_class(utility_class::muted);
  bindLabel(services_.scope, *label, [this] { return texts().placeIndexRunningLabel(); });
  auto* progress = wrappingLabel("map-scanning-progress");
  progress->get_style_context()->add_class(utility_class::muted);
  // Keeps the `show_all()` in `showBody()` from revealing an empty line; `showProgress()` alone
  // decides when it is visible.
  progress->set_no_show_all(true);
  progress_ = progress;
  box->pack_start(*spinner, false, false);
  box->pack_start(*label, false, false);
  box->pack_start(*progress, false, false);
  if (withStop) {
    auto* stop = Gtk::make_managed<BaseButton>(
        services_.scope, [this] { return texts().placeIndexStopAction(); }, BaseButtonTone::ghost,
        [this, alive = life_.token()] {
          if (alive) state_->stop();
        });
    stop->set_name("map-scanning-stop");
    stop->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*stop, false, false);
  }
  return box;
}

std::unique_ptr<Gtk::Widget> MediaMapContent::buildEmpty() {
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("map-empty-scroller");
  // No sideways scrolling, so the texts have to wrap; a low window scrolls vertically instead of
  // cutting them off.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("map-empty");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(32);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("mark-location-symbolic", Gtk::ICON_SIZE_DIALOG);
  image->set_pixel_size(kEmptyIcon);
  image->set_opacity(0.5);
  box->pack_start(*image, false, false);
  auto* title = wrappingLabel("map-empty-title");
  title->get_style_context()->add_class(utility_class::title);
  bindLabel(services_.scope, *title, [this] { return texts().mapEmptyTitle(); });
  auto* text = wrappingLabel("map-empty-text");
  text->get_style_context()->add_class(utility_class::muted);
  bindLabel(services_.scope, *text, [this] { return texts().mapEmptyDescription(); });
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  scroller->add(*box);
  return scroller;
}

}  // namespace lumarex::ui
