/*
 * Shows how far the location store has got and lets the user start, stop or clear the reading of
 * places. Presses go to the state object, which works through the ports made from the services and
 * signals its changes. A change then either updates the bar and its line in place or schedules a
 * rebuild of the whole content. The shown fields record what the last build drew, and comparing
 * them with the state decides between the two. The bar and line pointers are valid only for the
 * current build, so each rebuild clears them first.
 */
#include "ui/features/settings/place_index_settings_section.hpp"

#include <glibmm/main.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "providers/albums/albums_provider.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Binds each port to the one service it needs. The local references matter: a capture by reference
// of such a name binds to the service itself, so the ports outlast this call, but the services
// must outlive the state that holds them.
PlaceIndexSectionPorts portsOf(StorageSectionServices& services) {
  AlbumsProvider& albums = services.albums;
  MediaLocationRepository& places = services.places;
  LibraryScanMarks& marks = services.scanMarks;
  MediaOccasionCache& occasions = services.occasions;
  MediaLocationIndexer& indexer = services.indexer;
  return PlaceIndexSectionPorts{
      .counts = [&places] { return places.counts(); },
      .loadAllMedia = [&albums] { return albums.loadAllMedia(); },
      .index =
          [&indexer](std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
                     std::function<void(MediaLocationIndexProgress)> onProgress) {
            return indexer.index(std::move(items), std::move(isCancelled), std::move(onProgress));
          },
      .clearLocations = [&places] { return places.clear(); },
      .clearScanMarks = [&marks] { return marks.clearAll(); },
      .clearOccasions = [&occasions] { return occasions.clear(); },
  };
}

}  // namespace

PlaceIndexSettingsSection::PlaceIndexSettingsSection(LocaleScope& scope, StorageSectionServices& services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), scope_(scope), services_(services), state_(portsOf(services)) {
  set_name("PlaceIndexSettingsSection");
  stateChanged_ = state_.signal_changed().connect([this] { stateChanged(); });
  // The first build below runs directly, while later ones are scheduled: a rebuild removes the
  // buttons, and a direct one could remove a button while its own press is still being handled.
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  rebuild();
}

// The pulse timer belongs to the main loop and the locale signal to the scope, so neither ends
// with this widget. Their lambdas hold raw pointers, which would dangle if the connections stayed.
PlaceIndexSettingsSection::~PlaceIndexSettingsSection() {
  stateChanged_.disconnect();
  localeChanged_.disconnect();
  pulse_.disconnect();
}

void PlaceIndexSettingsSection::on_map() {
  Gtk::Box::on_map();
  // A widget is mapped again each time it is hidden and shown, so the flag keeps start() to the
  // first time.
  if (started_) return;
  started_ = true;
  state_.start();
}

void PlaceIndexSettingsSection::stateChanged() {
  // Example: while a run goes on, a press that turns stopRequested() from false to true differs
  // from shownStopRequested_, so the content is rebuilt. If only the fraction moves, all five
  // conditions hold and the bar is updated in place.
  const bool sameRows = state_.indexing() && shownIndexing_ && state_.stopRequested() == shownStopRequested_ &&
                        state_.clearing() == shownClearing_ && state_.counts() == shownCounts_;
  // With a rebuild already pending there is no point in touching the old bar, since the rebuild
  // reads the state afresh.
  if (sameRows && !rebuild_.pending() && bar_ != nullptr) {
    showProgress();
    return;
  }
  rebuild_.schedule();
}

// Needs bar_ and progressLine_ of the current build, so it is called only from build(), once both
// exist, and from stateChanged(), after its check for a bar. A known fraction ends the pulsing; an
// unknown one starts it.
void PlaceIndexSettingsSection::showProgress() {
  if (const std::optional<double> fraction = state_.fraction()) {
    pulse_.disconnect();
    bar_->set_fraction(*fraction);
  } else if (!pulse_.connected()) {
    // Started only when no timer is connected, since progress without a fraction can be reported
    // many times and each extra timer would speed up the pulse. The timer holds the bar itself, so
    // it must be disconnected before that bar goes.
    pulse_ = Glib::signal_timeout().connect(
        [bar = bar_] {
          bar->pulse();
          return true;
        },
        100);
  }
  const std::string line = state_.progressLine(catalogueOf(scope_));
  progressLine_->set_text(line);
  progressLine_->set_visible(!line.empty());
}

// The order counts: the timer stops before its bar is removed, the pointers are cleared because
// build() sets them only during a run, and the shown values are taken from the same state that
// build() then draws.
void PlaceIndexSettingsSection::rebuild() {
  pulse_.disconnect();
  bar_ = nullptr;
  progressLine_ = nullptr;
  shownIndexing_ = state_.indexing();
  shownStopRequested_ = state_.stopRequested();
  shownClearing_ = state_.clearing();
  shownCounts_ = state_.counts();
  // The content is managed, so taking it out of its parent also frees it with all its rows.
  if (content_ != nullptr) remove(*content_);
  content_ = build();
  pack_start(*content_, false, false);
  content_->show_all();
}

Gtk::Widget* PlaceIndexSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  auto* title = makeSettingsLabel(SettingsTextStyle::title, "place-index-summary");
  title->set_text(state_.title(texts));
  body->pack_start(*title, false, false);

  if (state_.indexing()) {
    auto* running = makeSettingsLabel(SettingsTextStyle::description, "place-index-running");
    running->set_text(texts.placeIndexRunningLabel());
    running->set_margin_top(8);
    body->pack_start(*running, false, false);
    bar_ = Gtk::manage(new Gtk::ProgressBar());
    bar_->set_name("place-index-progress");
    bar_->get_style_context()->add_class(settings_class::thinProgress);
    bar_->set_margin_top(8);
    body->pack_start(*bar_, false, false);
    progressLine_ = makeSettingsLabel(SettingsTextStyle::description, "place-index-progress-line");
    progressLine_->set_margin_top(6);
    // rebuild() calls show_all() after showProgress() has set the visibility; without this an
    // empty line would be shown again and leave a gap.
    progressLine_->set_no_show_all(true);
    body->pack_start(*progressLine_, false, false);
    showProgress();
  }

  std::vector<BaseButton*> actions;
  if (state_.indexing()) {
    std::function<void()> stop;
    // Left empty when the state does not allow a stop, so the button keeps its place but has no
    // action. Start and clear below work the same way.
    if (state_.canStop()) stop = [this] { state_.stop(); };
    auto* button = Gtk::manage(new BaseButton(
        scope_, [&scope = scope_] { return catalogueOf(scope).placeIndexStopAction(); }, BaseButtonTone::secondary,
        std::move(stop)));
    button->set_name("place-index-stop");
    actions.push_back(button);
  } else {
    std::function<void()> start;
    if (state_.canStart()) start = [this] { state_.readLocations(); };
    auto* button = Gtk::manage(new BaseButton(
        scope_, [&scope = scope_] { return catalogueOf(scope).placeIndexStartAction(); }, BaseButtonTone::primary,
        std::move(start), "mark-location-symbolic"));
    button->set_name("place-index-start");
    actions.push_back(button);
  }
  std::function<void()> forget;
  if (state_.canForget()) {
    forget = [this] {
      state_.forget([this] {
        // Host and text are looked up when the clearing reports back, not at the press, so the
        // message is in the language of that moment; without a host it is skipped.
        if (SnackBarHost* messages = services_.key.messenger())
          messages->showInstead(SnackBar{.text = catalogueOf(scope_).placeIndexClearedMessage()});
      });
    };
  }
  auto* clear = Gtk::manage(new BaseButton(
      scope_, [&scope = scope_] { return catalogueOf(scope).placeIndexClearAction(); }, BaseButtonTone::secondary,
      std::move(forget)));
  clear->set_name("place-index-clear");
  actions.push_back(clear);
  // Side by side while they fit, else wrapped.
  auto* buttons = Gtk::manage(new Gtk::FlowBox());
  buttons->set_name("place-index-actions");
  buttons->set_selection_mode(Gtk::SELECTION_NONE);
  buttons->set_column_spacing(12);
  buttons->set_row_spacing(12);
  buttons->set_min_children_per_line(2);
  buttons->set_max_children_per_line(2);
  buttons->set_halign(Gtk::ALIGN_START);
  for (BaseButton* button : actions) {
    button->set_halign(Gtk::ALIGN_START);
    buttons->add(*button);
    // FlowBox wraps each button in a child that can take focus itself, so keyboard users would
    // otherwise stop twice for each button.
    button->get_parent()->set_can_focus(false);
  }
  auto* row =
      Gtk::manage(new SettingsOptionRow({.titleView = body, .control = buttons, .kind = SettingsControlKind::block}));
  row->set_name("place-index-row");
  return Gtk::manage(new SettingsGroup(texts.placeIndexTitle(), texts.placeIndexDescription(), {row}));
}

}  // namespace lumarex::ui
