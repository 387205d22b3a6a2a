/*
 * Suggests what to remove to free space and keeps those suggestions current. The constructor shows
 * a spinner and starts load(true); loadOnce() reads the library and the view counts, build() turns
 * them into suggestions and showBody() draws them. After a successful load, search() looks for
 * similar media in the background and build() runs again with its groups. Changes made on a review
 * page come back through load(false), which reuses the groups already found. showBody() rebuilds
 * the whole body from the fields, so they have to be set before it is called.
 */
#include "ui/screens/cleanup/cleanup_content.hpp"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {

namespace {

constexpr int kPadding = 24;

// GTK CSS for the cards. The divider colour is a named colour that this sheet does not define, so
// another style sheet has to supply it.
constexpr const char* kSheet = R"css(
.lumarex-cleanup-card { border-radius: 12px; padding: 16px; border: 1px solid @lumarex_divider; }
.lumarex-cleanup-card-title { font-weight: 700; font-size: 15px; }
)css";

// There is no default case, so a compiler that warns about unhandled enum values can point here
// when a reason is added. The return after the switch covers a value outside the enum.
const char* iconForReason(CleanupReason reason) {
  switch (reason) {
    case CleanupReason::screenshots:
      return "video-display-symbolic";
    case CleanupReason::messagingImages:
      return "mail-send-symbolic";
    case CleanupReason::largeVideos:
      return "video-x-generic-symbolic";
    case CleanupReason::exactDuplicates:
      return "edit-copy-symbolic";
    case CleanupReason::nearDuplicates:
      return "view-grid-symbolic";
    case CleanupReason::neverOpened:
      return "view-conceal-symbolic";
  }
  return "image-x-generic-symbolic";
}

// Makes a left-aligned label that wraps, breaking inside a word when the word alone is too wide.
// The label is managed, so the caller must pack it into a container, which then owns it. A null
// style adds no class.
Gtk::Label* wrapped(const std::string& name, const std::string& text, const char* style = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (style) label->get_style_context()->add_class(style);
  return label;
}

}  // namespace

// Builds the parts that stay (app bar and body slot) once; what lies inside the slot is replaced
// by showBody(). The first showBody() runs before anything is loaded and therefore gives the
// spinner, and load(true) comes last, when the widgets it redraws exist.
CleanupContent::CleanupContent(CleanupContentServices services, std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(std::move(services)), onClose_(std::move(onClose)) {
  ensureUtilityStyles();
  // Shared by all instances: the sheet is added once per process, and if adding it answers false
  // the next page opened tries again.
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
  set_name("cleanup");
  LocaleScope& scope = services_.review.scope;
  // The click handlers hold this token and test it before touching the page, because the
  // destructor revokes it.
  auto alive = life_.token();
  auto* back = makeUtilityIconButton(
      scope, "cleanup-back", "go-previous-symbolic", [&scope] { return catalogueOf(scope).backButtonLabel(); }, true,
      [this, alive] {
        if (alive && onClose_) onClose_();
      });
  auto* bar = Gtk::make_managed<WindowAwareAppBar>(
      services_.review.key, scope, [&scope] { return catalogueOf(scope).cleanupTitle(); },
      WindowAwareAppBarOptions{.leading = back});
  bar->set_name("cleanup-app-bar");
  pack_start(*bar, false, false);
  bodySlot_.set_name("cleanup-body");
  pack_start(bodySlot_, true, true);
  showBody();
  show_all();
  // Texts are read while the body is built, so a change of language needs a rebuild.
  localeChanged_ = scope.signal_changed().connect([this] { showBody(); });
  load(true);
}

// The flag is raised first so that a search still polling it ends early. Then the token is
// revoked, the locale signal cut and the tasks stopped, all before the fields they use are
// destroyed.
CleanupContent::~CleanupContent() {
  cancelRequested_ = true;
  life_.revoke();
  localeChanged_.disconnect();
  tasks_.stopAll();
}

// Starts a load unless the gate refuses. The gate is what keeps two loads from overlapping;
// loadOnce() asks it at the end whether another pass is due.
void CleanupContent::load(bool searchAfter) {
  if (!loads_.begin()) return;
  tasks_.start(loadOnce(searchAfter), "Cleanup: library not loaded");
}

// Reads everything into locals and publishes it in one go. A failure to read the library leaves
// the previous items and suggestions in place; a failure to read the view counts costs no more
// than the counts.
Task<void> CleanupContent::loadOnce(bool searchAfter) {
  bool loaded = false;
  try {
    auto items = co_await services_.review.albums.loadAllMedia();
    // The view counts may be unavailable: then nothing is known of them and
    // the never-opened suggestion waits.
    std::map<std::string, int> counts;
    std::optional<localtime::Moment> tracking;
    try {
      for (const auto& [id, count] : co_await services_.viewCounts.allCounts()) {
        // Limits a 64-bit count to a value that fits an int: 3,000,000,000 is stored as
        // 1,073,741,824, while 12 stays 12.
        counts[id] = static_cast<int>(std::min<std::int64_t>(count, 1 << 30));
      }
      tracking = co_await services_.viewCounts.trackingStartedAt();
    } catch (const Cancelled&) {
      // Cancellation has to pass the catch-all below, or a stopped task would be logged as a
      // failure and carry on with the page.
      throw;
    } catch (...) {
      log::failure("Cleanup: view counts unreadable", std::current_exception());
      // Both are dropped together. If the counts were read but the start of tracking was not,
      // keeping the counts alone would leave them without the period they cover.
      counts.clear();
      tracking.reset();
    }
    // From here to build() there is no co_await, so a redraw can't come in between and see new
    // items with old counts. items_ must be assigned first, since the next calls read it.
    items_ = std::move(items);
    counts_ = cleanup::countsOfItems(counts, items_);
    trackingStartedAt_ = tracking;
    // Groups from an earlier search are fitted to the new items, which is what lets a reload after
    // a review do without a new search.
    similarGroups_ = cleanup::pruned(similarGroups_, items_);
    failed_ = false;
    loaded = true;
    ++loadsDone_;
    build();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Cleanup: library not loaded", std::current_exception());
    failed_ = true;
    // Before anything was shown, the failure takes the spinner's place.
    if (!suggestions_) suggestions_.emplace();
    // Redraws without build(), so suggestions from an earlier load stay on the page beside the
    // failure.
    showBody();
  }
  // Another pass is due, and it takes over this pass's searchAfter. If load(false) arrives during
  // the first load(true), the repeated pass still runs with true and the search is not lost.
  if (loads_.finish()) {
    load(searchAfter);
    co_return;
  }
  // The search starts at most once per page: searching_ covers the time it runs and searched_ the
  // time after. A failed load does not start it and leaves searched_ false, so a later load(true)
  // still can.
  if (loaded && searchAfter && !searching_ && !searched_) tasks_.start(search(), "Cleanup: search ended");
}

// Runs the similar media search and feeds its groups to build(). searching_ is set before the
// first redraw so that the scanning entry with its Stop button can appear at once.
Task<void> CleanupContent::search() {
  searching_ = true;
  ++searchesStarted_;
  // A stop asked for before this point does not carry over into the search.
  cancelRequested_ = false;
  progress_.reset();
  showBody();
  std::vector<AlbumMediaItem> candidates;
  // Items without a path are left out of the search; they stay in items_ for the other
  // suggestions.
  std::copy_if(items_.begin(), items_.end(), std::back_inserter(candidates),
               [](const AlbumMediaItem& item) { return !item.path.empty(); });
  std::vector<SimilarMediaGroup> found;
  try {
    found = co_await services_.search(
        std::move(candidates), true, [this] { return cancelRequested_; },
        [this](const SimilarMediaProgress& progress) {
          // A redraw rebuilds the whole body, so it happens just for the progress steps that the
          // throttle lets through.
          if (progress_.showCounted(progress.done, progress.total)) showBody();
        });
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // Not an empty result: the list says the search failed rather than
    // that the library is tidy.
    log::failure("Cleanup: search failed", std::current_exception());
    failed_ = true;
  }
  // Uses items_ as it is now rather than the candidates, because a reload may have replaced it
  // while the search ran. After a failure found is empty, and so no groups go into the result.
  similarGroups_ = cleanup::pruned(found, items_);
  searching_ = false;
  // Set after a failed search too, so later reloads do not start another one.
  searched_ = true;
  build();
}

// Raises a flag that the search polls. searching_ stays true, and the scanning banner with it,
// until the search itself returns.
void CleanupContent::requestStop() {
  cancelRequested_ = true;
}

// Recomputes all suggestions from the current fields. The clock is read again on each call because
// the rules depend on the age of the items and of the tracking.
void CleanupContent::build() {
  const auto now = localtime::fromClock(services_.clock.now());
  suggestions_ =
      buildCleanupSuggestions(items_, now, similarGroups_, trackingStartedAt_, counts_, services_.thresholds);
  showBody();
}

// Lists the rows of the body in display order. The result is empty until suggestions_ has a value,
// the state in which showBody() shows the spinner.
std::vector<cleanup::CleanupEntry> CleanupContent::entries() const {
  if (!suggestions_) return {};
  const auto now = localtime::fromClock(services_.clock.now());
  return cleanup::cleanupEntries(
      {.suggestionCount = suggestions_->size(),
       .hasNeverOpenedSuggestion = std::any_of(suggestions_->begin(), suggestions_->end(),
                                               [](const auto& s) { return s.reason == CleanupReason::neverOpened; }),
       .searching = searching_,
       .failed = failed_,
       .notReady =
           cleanup::neverOpenedNotReady(items_.size(), now, trackingStartedAt_, counts_, services_.thresholds)});
}

// Takes the suggestion by value: the coroutine and the route's builder both need it after
// suggestions_ has been rebuilt by a reload.
Task<void> CleanupContent::review(CleanupSuggestion suggestion) {
  Navigator* navigator = services_.review.key.navigator();
  if (!navigator) co_return;
  auto alive = life_.token();
  RouteConfig config;
  config.name = "/cleanup/review";
  config.build = [this, alive, suggestion](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CleanupReviewContent>(
        services_.review, suggestion,
        [key = services_.review.key] {
          // The navigator is looked up at the moment of closing, so no pointer to it is kept while
          // the page is open.
          if (Navigator* nav = key.navigator()) nav->maybePop();
        },
        [this, alive] {
          // The review changed the library: reload, but without asking for a search.
          if (alive) load(false);
        });
  };
  co_await navigator->push(std::move(config));
}

// Throws the old body away and builds a new one from the fields. An unset suggestions_ means
// nothing has been loaded or has failed yet and gives a spinner; an empty list is a real result
// and goes through entries().
void CleanupContent::showBody() {
  LocaleScope& scope = services_.review.scope;
  const AppLocalizations& texts = catalogueOf(scope);
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  if (!suggestions_) {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("cleanup-spinner");
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    box->pack_start(*spinner, true, true);
    bodyWidget_ = std::move(box);
  } else {
    auto scroller = std::make_unique<Gtk::ScrolledWindow>();
    scroller->set_name("cleanup-suggestions");
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_border_width(kPadding);
    // Pairs suggestion entries with suggestions_ by order: the first such entry shows element 0,
    // the second element 1. There must not be more of them than suggestions_.size(), the count
    // that entries() passes on.
    std::size_t next = 0;
    auto alive = life_.token();
    for (const auto entry : entries()) {
      switch (entry) {
        case cleanup::CleanupEntry::subtitle:
          column->pack_start(*wrapped("cleanup-subtitle", texts.cleanupSubtitle(), utility_class::muted), false, false);
          break;
        case cleanup::CleanupEntry::total: {
          std::int64_t total = 0;
          for (const auto& s : *suggestions_) total += s.bytes;
          column->pack_start(
              *wrapped("cleanup-total", texts.cleanupTotalReclaimable(formatByteSize(total)), utility_class::title),
              false, false);
          break;
        }
        case cleanup::CleanupEntry::scanning: {
          auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
          banner->set_name("cleanup-scanning");
          banner->get_style_context()->add_class("lumarex-cleanup-card");
          auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
          auto* spinner = Gtk::make_managed<Gtk::Spinner>();
          spinner->start();
          top->pack_start(*spinner, false, false);
          top->pack_start(*wrapped("cleanup-scanning-title", texts.cleanupScanning()), true, true);
          auto* stop = Gtk::make_managed<BaseButton>(
              scope, [&scope] { return catalogueOf(scope).cleanupStopAction(); }, BaseButtonTone::ghost,
              [this, alive] {
                if (alive) requestStop();
              });
          stop->set_name("cleanup-stop");
          top->pack_end(*stop, false, false);
          banner->pack_start(*top, false, false);
          // No bar until a total is known. With a total but nothing done the bar pulses; with 3 of
          // 12 done it stands at 0.25. The cast prevents an integer division, which would give 0
          // until the end.
          if (progress_.total() > 0) {
            auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
            bar->set_name("cleanup-progress");
            if (progress_.done() > 0) {
              bar->set_fraction(std::clamp(static_cast<double>(progress_.done()) / progress_.total(), 0.0, 1.0));
            } else {
              bar->pulse();
            }
            banner->pack_start(*bar, false, false);
          }
          column->pack_start(*banner, false, false);
          break;
        }
        case cleanup::CleanupEntry::failed:
          column->pack_start(*wrapped("cleanup-failed", texts.storageOperationFailedMessage(), utility_class::urgent),
                             false, false);
          break;
        case cleanup::CleanupEntry::empty: {
          auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
          card->set_name("cleanup-empty");
          card->get_style_context()->add_class("lumarex-cleanup-card");
          card->pack_start(*wrapped("cleanup-empty-title", texts.cleanupEmptyTitle(), "lumarex-cleanup-card-title"),
                           false, false);
          card->pack_start(*wrapped("cleanup-empty-text", texts.cleanupEmptyDescription(), utility_class::muted), false,
                           false);
          column->pack_start(*card, false, false);
          break;
        }
        case cleanup::CleanupEntry::suggestion: {
          const auto& suggestion = (*suggestions_)[next++];
          auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
          // The widget name carries the number of the enum value, so reordering CleanupReason
          // changes these names.
          card->set_name(std::string("cleanup-suggestion:") + std::to_string(static_cast<int>(suggestion.reason)));
          card->get_style_context()->add_class("lumarex-cleanup-card");
          auto* icon = Gtk::make_managed<Gtk::Image>();
          icon->set_from_icon_name(iconForReason(suggestion.reason), Gtk::ICON_SIZE_DND);
          icon->set_pixel_size(28);
          icon->set_valign(Gtk::ALIGN_START);
          auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
          lines->pack_start(*wrapped("cleanup-suggestion-title", titleForReason(texts, suggestion.reason),
                                     "lumarex-cleanup-card-title"),
                            false, false);
          lines->pack_start(*wrapped("cleanup-suggestion-text", descriptionForReason(texts, suggestion.reason)), false,
                            false);
          lines->pack_start(*wrapped("cleanup-suggestion-summary",
                                     texts.cleanupSuggestionSummary(static_cast<std::int64_t>(suggestion.items.size()),
                                                                    formatByteSize(suggestion.bytes)),
                                     utility_class::muted),
                            false, false);
          auto* button = Gtk::make_managed<BaseButton>(
              scope, [&scope] { return catalogueOf(scope).cleanupReviewAction(); }, BaseButtonTone::secondary,
              [this, alive, suggestion] {
                if (alive) tasks_.start(review(suggestion), "Cleanup: review not shown");
              });
          button->set_name("cleanup-review-action");
          lines->pack_start(*button, false, false);
          card->pack_start(*icon, false, false);
          card->pack_start(*lines, true, true);
          column->pack_start(*card, false, false);
          break;
        }
        case cleanup::CleanupEntry::notReady: {
          auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
          card->set_name("cleanup-not-ready");
          card->get_style_context()->add_class("lumarex-cleanup-card");
          auto* icon = Gtk::make_managed<Gtk::Image>();
          // Same icon as the never-opened suggestion, whose place this card takes while the view
          // counts can't support it.
          icon->set_from_icon_name(iconForReason(CleanupReason::neverOpened), Gtk::ICON_SIZE_DND);
          icon->set_pixel_size(28);
          icon->set_valign(Gtk::ALIGN_START);
          auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
          lines->pack_start(
              *wrapped("cleanup-not-ready-title", texts.cleanupReasonNeverOpenedTitle(), "lumarex-cleanup-card-title"),
              false, false);
          lines->pack_start(*wrapped("cleanup-not-ready-text", texts.cleanupNeverOpenedNotReadyDescription()), false,
                            false);
          card->pack_start(*icon, false, false);
          card->pack_start(*lines, true, true);
          column->pack_start(*card, false, false);
          break;
        }
      }
    }
    scroller->add(*column);
    bodyWidget_ = std::move(scroller);
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  bodyWidget_->show_all();
}

}  // namespace lumarex::ui
