/*
 * Shows the occasions found in the library, or a scanning, empty or error view in their place,
 * following the `OccasionsLoading` it owns. A change there or in the locale runs `follow()`, which
 * updates the refresh button and the banner and rebuilds the body only if what it depends on has
 * changed. Clicks on rows leave through the config's callbacks, while rescans and the choice of a
 * home run as tasks on the loading object. Loading starts as the last step of construction, once
 * the signals are connected.
 */
#include "ui/screens/occasions/occasions_content.hpp"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "models/intelligence/home_detection.hpp"
#include "screen_logic/occasions/occasion_entries.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/occasions/occasions_home_dialog.hpp"
#include "ui/screens/utility/utility_load_failed_block.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kCoverSide = 56;
// Larger than the 56 shown, so the cover stays sharp on a screen with scale factor 2, which needs
// 112 pixels.
constexpr int kCoverThumbnailSide = 128;
constexpr int kIcon = 20;
constexpr int kEmptyIcon = 48;

// The pixel size overrides the icon size named in the line before it, so `size` alone decides how
// large the icon is drawn.
Gtk::Image* icon(const std::string& name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  return image;
}

// Titles and place names are plain text, never markup.
Gtk::Label* lineLabel(const std::string& name, const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_text(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  return label;
}

// Comes without text: callers set it or bind it, and the width cap makes long sentences wrap.
Gtk::Label* wrappingLabel(const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(48);
  return label;
}

}  // namespace

// The loading object is made from `services_.ports` because the parameter has already been moved
// from; `services_` therefore has to be initialised first.
OccasionsContent::OccasionsContent(OccasionsContentServices services, OccasionsContentConfig config)
    : services_(std::move(services)),
      config_(std::move(config)),
      loading_(std::make_unique<OccasionsLoading>(services_.ports)) {
  ensureUtilityStyles();
  set_name("occasions");
  bodySlot_.set_name("occasions-body");
  // The header lies over the column as an overlay and takes no room of its own, so the column
  // leaves its full height free.
  column_.set_margin_top(static_cast<int>(HeaderMetrics::expandedHeight()));
  column_.pack_start(bannerSlot_, false, false);
  column_.pack_start(bodySlot_, true, true);
  add(column_);
  // Comes before the first `follow()`, which sets the state of the refresh button made here.
  buildHeader();
  changed_ = loading_->signal_changed().connect([this] { follow(); });
  localeChanged_ = services_.scope.signal_changed().connect([this] { follow(); });
  follow();
  show_all();
  // Last, so that a change reported while loading starts already reaches `follow()` and finds a
  // complete view.
  loading_->start();
}

// The token is revoked first so that pending callbacks do nothing, and the signals are cut before
// the loading object goes. The tasks must stop before it too: the home dialog's coroutine uses
// `loading_` after it resumes.
OccasionsContent::~OccasionsContent() {
  life_.revoke();
  changed_.disconnect();
  localeChanged_.disconnect();
  tasks_.stopAll();
  loading_.reset();
}

const AppLocalizations& OccasionsContent::texts() const {
  return catalogueOf(services_.scope);
}

void OccasionsContent::follow() {
  if (refresh_ != nullptr) refresh_->set_sensitive(!loading_->indexing());
  showBanner();
  showBody();
}

// Depends on indexing alone, not on the body, so a list from an earlier result can stay on screen
// with the banner above it.
void OccasionsContent::showBanner() {
  if (!loading_->indexing()) {
    bannerSlot_.hideBanner();
    return;
  }
  bannerSlot_.showBanner(PlaceIndexingBanner::Inputs{
      .done = loading_->indexedDone(), .total = loading_->indexedTotal(), .onStop = [this, alive = life_.token()] {
        // The banner may hold this callback longer than the view lives, hence the token.
        if (alive) loading_->stopIndexing();
      }});
}

// Describes the wanted body as a `Built` value first and touches widgets only if it differs from
// the last one. Anything that `buildList()` fixes as plain text has to be part of that value, or
// the list would go stale.
void OccasionsContent::showBody() {
  Built next;
  // Failure is tested first, so a failed load shows the error even when occasions from before are
  // still held.
  if (loading_->loadFailed()) {
    next.body = Body::error;
  } else if (!loading_->occasions()) {
    next.body = Body::scanning;
  } else {
    next.body = loading_->occasions()->empty() ? Body::empty : Body::list;
    // Occasions and home are filled in only for the empty and list bodies. For the error and
    // scanning bodies they stay unset, so a change in them causes no rebuild there.
    next.occasions = loading_->occasions();
    next.home = loading_->home();
  }
  next.locale = services_.scope.locale();
  // Indexing progress changes nothing in this value, so the list keeps its widgets and scroll
  // position while the banner counts.
  if (built_ == next) return;
  built_ = next;
  body_ = next.body;
  // The old widget leaves its parent before it is destroyed and the new one takes its place in the
  // slot.
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  switch (body_) {
    case Body::error:
      bodyWidget_ = std::make_unique<UtilityLoadFailedBlock>(
          services_.scope, "occasions-load-failed", true, [this] { loading_->start(); }, 0);
      break;
    case Body::scanning:
      bodyWidget_ = buildScanning();
      break;
    case Body::empty:
      bodyWidget_ = buildEmpty();
      break;
    case Body::list:
      bodyWidget_ = buildList();
      break;
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  bodyWidget_->show_all();
}

// Has no progress line or stop button of its own, since the banner shows both whenever indexing
// runs.
std::unique_ptr<Gtk::Widget> OccasionsContent::buildScanning() {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name("occasions-scanning");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("occasions-scanning-spinner");
  spinner->set_size_request(kSpinnerSize, kSpinnerSize);
  spinner->start();
  auto* label = wrappingLabel("occasions-scanning-text");
  label->get_style_context()->add_class(utility_class::muted);
  bindLabel(services_.scope, *label, [this] { return texts().occasionsScanning(); });
  box->pack_start(*spinner, false, false);
  box->pack_start(*label, false, false);
  return box;
}

std::unique_ptr<Gtk::Widget> OccasionsContent::buildEmpty() {
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("occasions-empty-scroller");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("occasions-empty");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(32);
  auto* image = icon("find-location-symbolic", kEmptyIcon);
  image->set_opacity(0.5);
  box->pack_start(*image, false, false);
  auto* title = wrappingLabel("occasions-empty-title");
  title->get_style_context()->add_class(utility_class::title);
  bindLabel(services_.scope, *title, [this] { return texts().occasionsEmptyTitle(); });
  auto* text = wrappingLabel("occasions-empty-text");
  text->get_style_context()->add_class(utility_class::muted);
  // Tells a library without any positions from one that has them but yields no occasions. It is
  // settled when the view is built and captured by value, so the bound text does not ask
  // `loading_` again.
  const bool noPlaces = occasions::emptyForLackOfPlaces(loading_->itemCount(), loading_->anyLocated());
  bindLabel(services_.scope, *text, [this, noPlaces] {
    return noPlaces ? texts().occasionsNoPlacesDescription() : texts().occasionsEmptyDescription();
  });
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  // The home can be set from the empty view as well, so the choice does not depend on having found
  // an occasion.
  box->pack_start(*buildHomeFooter(), false, false);
  scroller->add(*box);
  return scroller;
}

std::unique_ptr<Gtk::Widget> OccasionsContent::buildList() {
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("occasions-list");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // The padding is a double and GTK margins are whole pixels; rounding turns 19.6 into 20, where a
  // plain cast would give 19.
  const int padding = static_cast<int>(std::lround(config_.horizontalPadding));
  rows->set_margin_start(padding);
  rows->set_margin_end(padding);
  rows->set_margin_top(8);
  rows->set_margin_bottom(16);
  auto* subtitle = wrappingLabel("occasions-subtitle");
  subtitle->set_xalign(0);
  subtitle->set_justify(Gtk::JUSTIFY_LEFT);
  subtitle->get_style_context()->add_class(utility_class::muted);
  // Set once instead of bound: a new locale changes the `Built` value, and the whole list is made
  // again in that language.
  subtitle->set_text(texts().occasionsSubtitle());
  subtitle->set_margin_bottom(8);
  rows->pack_start(*subtitle, false, false);

  // An empty locale id is replaced by `en`, so the entries are never worked out for a nameless
  // locale.
  const occasions::EntryContext context{
      .l10n = texts(),
      .localeId = services_.scope.locale().empty() ? std::string("en") : services_.scope.locale(),
      .itemsById = loading_->itemsById(),
      .countryNames = loading_->countryNames(),
  };
  auto alive = life_.token();
  // Headings and rows come as one flat sequence and are packed in that order. The occasions can be
  // dereferenced because this view is built only when they are present and not empty.
  for (const occasions::Entry& entry : occasions::entriesFor(*loading_->occasions(), context)) {
    if (const auto* heading = std::get_if<occasions::HeadingEntry>(&entry)) {
      auto* label = lineLabel("occasions-heading", heading->label);
      // Bold needs markup, so the text is escaped first; a bare ampersand or angle bracket in a
      // heading would otherwise make the markup invalid.
      label->set_markup("<b>" + Glib::Markup::escape_text(heading->label) + "</b>");
      label->get_style_context()->add_class(textRoleClass("titleMedium"));
      label->set_margin_top(12);
      label->set_margin_bottom(4);
      rows->pack_start(*label, false, false);
      continue;
    }
    // What is not a heading must be a row. `std::get` throws for any other kind, so a new kind of
    // entry needs its own branch above this line.
    const auto& rowEntry = std::get<occasions::RowEntry>(entry);
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_name("occasion-row:" + rowEntry.occasion.id);
    row->get_style_context()->add_class(utility_class::row);
    row->set_relief(Gtk::RELIEF_NONE);
    row->set_focus_on_click(false);
    // The button holds a box instead of a label, so it gets its spoken name here: a title "Rome"
    // with the dates "3 to 7 May" gives "Rome, 3 to 7 May".
    bindAccessibleName(services_.scope, *row, [name = rowEntry.title + ", " + rowEntry.dates] { return name; });
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* fallback = icon("image-x-generic-symbolic", kIcon);
    // Without a usable path the fallback icon is itself the cover. Otherwise it is handed to the
    // picture and not packed into the row, as a widget can have only one parent.
    Gtk::Widget* cover = fallback;
    if (rowEntry.cover && !rowEntry.cover->path.empty()) {
      auto* picture = Gtk::make_managed<LocalFileImage>(
          services_.images, rowEntry.cover->path,
          LocalFileImage::Options{.thumbnailSide = kCoverThumbnailSide, .fallback = fallback});
      cover = picture;
    }
    cover->set_name("occasion-cover");
    cover->set_size_request(kCoverSide, kCoverSide);
    cover->set_valign(Gtk::ALIGN_CENTER);
    // From here to the end of the loop body this name hides the `texts()` method.
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_margin_start(14);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* title = lineLabel("occasion-title", rowEntry.title);
    title->get_style_context()->add_class(utility_class::rowTitle);
    auto* dates = lineLabel("occasion-dates", rowEntry.dates);
    dates->get_style_context()->add_class(utility_class::muted);
    auto* count = lineLabel("occasion-count", rowEntry.count);
    count->get_style_context()->add_class(utility_class::muted);
    texts->pack_start(*title, false, false);
    texts->pack_start(*dates, false, false);
    texts->pack_start(*count, false, false);
    auto* chevron = icon("go-next-symbolic", kIcon);
    chevron->set_margin_start(4);
    line->pack_start(*cover, false, false);
    line->pack_start(*texts, true, true);
    line->pack_start(*chevron, false, false);
    row->add(*line);
    // The occasion and title are copied into the handler because the entries exist only while the
    // loop runs, and a click comes later.
    row->signal_clicked().connect([this, alive, occasion = rowEntry.occasion, title = rowEntry.title] {
      if (alive && config_.onOpenOccasion) config_.onOpenOccasion(occasion, title);
    });
    rows->pack_start(*row, false, false);
  }
  auto* footer = buildHomeFooter();
  footer->set_margin_top(16);
  rows->pack_start(*footer, false, false);
  scroller->add(*rows);
  return scroller;
}

// Returns a managed widget, so the caller has to pack it into a container, which then owns it.
Gtk::Widget* OccasionsContent::buildHomeFooter() {
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  footer->set_name("occasions-home-footer");
  auto* label = wrappingLabel("occasions-home-label");
  label->get_style_context()->add_class(utility_class::muted);
  // Copied so that the bound label does not depend on later changes in `loading_`. A different
  // home alters the `Built` value, and the footer is made again with the rest of the body.
  const std::optional<HomeLocation> home = loading_->home();
  bindLabel(services_.scope, *label, [this, home] {
    return home ? texts().occasionsHomeLabel(occasions::homeName(*home, texts())) : texts().occasionsHomeUnknownLabel();
  });
  auto* change = Gtk::make_managed<BaseButton>(
      services_.scope, [this] { return texts().occasionsSetHomeAction(); }, BaseButtonTone::ghost,
      [this, alive = life_.token()] {
        if (alive) openHomeDialog();
      });
  change->set_name("occasions-set-home");
  change->set_halign(Gtk::ALIGN_CENTER);
  footer->pack_start(*label, false, false);
  footer->pack_start(*change, false, false);
  return footer;
}

// Runs once; later changes reach the header only through `refresh_`, while the body beneath is
// replaced as needed.
void OccasionsContent::buildHeader() {
  auto alive = life_.token();
  row_.set_name("occasions-header-row");
  row_.pack_start(
      *makeUtilityIconButton(
          services_.scope, "occasions-back", "go-previous-symbolic", [this] { return texts().backButtonLabel(); }, true,
          [this, alive] {
            if (alive && config_.onClose) config_.onClose();
          }),
      false, false);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("occasions-title");
  title->get_style_context()->add_class(utility_class::title);
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_single_line_mode(true);
  title->set_margin_start(static_cast<int>(HeaderMetrics::leadingGap()));
  bindLabel(services_.scope, *title, [this] { return texts().occasionsTitle(); });
  row_.pack_start(*title, true, true);
  refresh_ = makeUtilityIconButton(
      services_.scope, "occasions-rescan", "view-refresh-symbolic", [this] { return texts().libraryRescanTooltip(); },
      true,
      [this, alive] {
        if (alive) tasks_.start(loading_->rescan(), "Occasions: rescan failed");
      });
  row_.pack_start(*refresh_, false, false);
  shell_ = std::make_unique<UtilityHeaderShell>(
      row_, UtilityHeaderShellOptions{.horizontalPadding = config_.horizontalPadding, .collapsible = false});
  add_overlay(*shell_);
}

// Run through `tasks_` so that the destructor can stop it while the dialog is still open.
void OccasionsContent::openHomeDialog() {
  tasks_.start(confirmRecomputeHome(), "Occasions: home not chosen");
}

// Offers homes worked out from the last loaded library, waits for the answer, and reports the
// outcome only once it has been applied. Code after each `co_await` runs later, so what it needs
// is read again at that point.
Task<void> OccasionsContent::confirmRecomputeHome() {
  std::vector<HomeLocation> candidates;
  // Before any library has loaded the list stays empty, and the dialog opens without candidates.
  if (const auto& library = loading_->lastLibrary())
    candidates = homeCandidates(OccasionsLoading::inputsFor(library->items, library->records));
  // The port is optional; without it the dialog is told that no override is set.
  const std::optional<HomeLocation> override =
      services_.ports.homeOverride ? services_.ports.homeOverride() : std::nullopt;
  const std::optional<HomeChoice> choice =
      co_await showOccasionsHomeDialog(services_.key, HomeDialogInputs{.candidates = std::move(candidates),
                                                                       .current = loading_->home(),
                                                                       .overrideSet = override.has_value()});
  // There are two kinds of nothing here. No choice at all ends the matter without a change, while
  // a choice with an empty home goes on to `chooseHome()` and gets the message for a cleared home.
  if (!choice) co_return;
  // A false result ends here, so no message claims a change that did not take effect.
  if (!co_await loading_->chooseHome(choice->home)) co_return;
  // Asked for only now, because the navigator may have gone while the dialog and the recomputing
  // were awaited.
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) co_return;
  const std::string text = choice->home
                               ? texts().occasionsHomeChosenMessage(occasions::homeName(*choice->home, texts()))
                               : texts().occasionsHomeClearedMessage();
  // Takes down a message still on screen, so the result of this choice is the one shown.
  navigator->root().messages().hideCurrent();
  showMessage(services_.key, SnackBar{.text = text});
}

}  // namespace lumarex::ui
