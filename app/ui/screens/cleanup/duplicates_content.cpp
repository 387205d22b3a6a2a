/*
 * Drives a page that looks for duplicate or look-alike media, lists the groups found and removes
 * the ticked copies. stage_ picks the view: showBody() throws the old widget tree away and builds
 * the chooser, the running view, the results or the empty page, so state lives in the members and
 * not in the widgets. A search moves from choosing to running to results and records file stamps
 * in listed_, which remove() later compares with fresh ones before moving anything. Long work runs
 * as coroutines in tasks_, and button callbacks test a life token before they touch the page.
 */
#include "ui/screens/cleanup/duplicates_content.hpp"

#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "providers/albums/albums_provider.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/screens/cleanup/similar_media_group_card.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kEmptyIcon = 48;

// A card can carry both choice classes. The two border rules have equal specificity, so the
// emphasised one wins only because it comes later in the sheet; keep that order. The list rules
// clear the theme's row background so that the cards sit directly on the page.
constexpr const char* kSheet = R"css(
.lumarex-duplicates-choice { border-radius: 12px; padding: 16px; border: 1px solid @lumarex_divider; }
.lumarex-duplicates-choice-emphasised { border: 2px solid @lumarex_primary; }
.lumarex-duplicates-choice-title { font-weight: 700; font-size: 15px; }
.lumarex-duplicates-chip { border-radius: 8px; padding: 2px 8px; background-color: alpha(@lumarex_primary, 0.12); }
.lumarex-duplicates-heading { font-weight: 700; font-size: 14px; }
list.lumarex-duplicates-rows, list.lumarex-duplicates-rows row {
  background-color: transparent; background-image: none; color: @lumarex_on_surface;
}
)css";

// The flag takes the result of the installation, so a call that could not add the sheet leaves it
// false and the next page built tries again. Once it is true, later pages skip the work.
void ensureStyles() {
  ensureUtilityStyles();
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// Returns a managed label, so the caller has to pack it into a container that then owns it.
// Word-char wrapping also breaks inside a single word too long for the line, which keeps a narrow
// window from being forced wider. A null style adds no class.
Gtk::Label* wrappedLabel(const std::string& name, const char* style = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (style) label->get_style_context()->add_class(style);
  return label;
}

std::string phaseText(const AppLocalizations& texts, SimilarSearchPhase phase) {
  switch (phase) {
    case SimilarSearchPhase::exact:
      return texts.duplicatesPhaseExact();
    case SimilarSearchPhase::hashing:
      return texts.duplicatesPhaseHashing();
    case SimilarSearchPhase::grouping:
      return texts.duplicatesPhaseGrouping();
  }
  // Reached only for a value outside the three enumerators. Leaving out a default case lets
  // compilers that check switches point at a phase added later.
  return {};
}

}  // namespace

// Packs the hashing sources into one callable, so the page can start a search without knowing
// where hashes come from. files and hashes are captured by reference and must outlive the returned
// run and the searches it starts; the perceptual sources are copied into it.
DuplicatesSearchRun similarSearchOver(const IoLocalSyncFileAccess& files, MediaHashRepository& hashes,
                                      SingleHashSource perceptualHash, BatchHashSource perceptualHashBatch,
                                      int thumbnailLevel) {
  return [&files, &hashes, perceptualHash, perceptualHashBatch, thumbnailLevel](
             std::vector<AlbumMediaItem> items, bool lookAlike, IsCancelled isCancelled,
             std::function<void(const SimilarMediaProgress&)> onProgress) {
    SimilarMediaSearch search;
    search.quickHash = [&files](std::string path) { return files.quickHashHex(std::move(path)); };
    search.fullHash = [&files](std::string path) { return files.sha256Hex(std::move(path)); };
    search.hashes = &hashes;
    search.isCancelled = std::move(isCancelled);
    search.onProgress = std::move(onProgress);
    // The only place where lookAlike has an effect: without it both perceptual sources stay unset,
    // and the search has just the quick and full file hashes to work with.
    if (lookAlike) {
      search.perceptualHash = perceptualHash;
      search.perceptualHashBatch = perceptualHashBatch;
    }
    search.thumbnailLevel = thumbnailLevel;
    return findSimilarMedia(std::move(items), std::move(search));
  };
}

DuplicatesContent::DuplicatesContent(DuplicatesContentServices services, std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), services_(std::move(services)), onClose_(std::move(onClose)) {
  ensureStyles();
  set_name("duplicates");
  LocaleScope& scope = services_.scope;
  // The token is copied into the callbacks handed to widgets, so a click that arrives after the
  // destructor has revoked it does nothing.
  auto alive = life_.token();
  auto* back = makeUtilityIconButton(
      scope, "duplicates-back", "go-previous-symbolic", [&scope] { return catalogueOf(scope).backButtonLabel(); }, true,
      [this, alive] {
        if (alive && onClose_) onClose_();
      });
  auto* bar = Gtk::make_managed<WindowAwareAppBar>(
      services_.key, scope, [&scope] { return catalogueOf(scope).duplicatesTitle(); },
      WindowAwareAppBarOptions{.leading = back});
  bar->set_name("duplicates-app-bar");
  pack_start(*bar, false, false);
  bodySlot_.set_name("duplicates-body");
  pack_start(bodySlot_, true, true);
  showBody();
  show_all();
  // Counts and sizes are made with the rows.
  localeChanged_ = scope.signal_changed().connect([this] { showBody(); });
}

// Closes the ways back into this object before its members go. The flag tells a search that still
// polls it to end, revoking the token silences button callbacks, and stopAll() ends coroutines
// that use this. The locale handler captures this without a token, so disconnecting it is what
// keeps it from running later.
DuplicatesContent::~DuplicatesContent() {
  cancelRequested_ = true;
  life_.revoke();
  localeChanged_.disconnect();
  tasks_.stopAll();
}

// Works only from the chooser, so a second start is ignored while a search runs or results are on
// show. A failed search puts the stage back to choosing, which makes a new attempt possible.
void DuplicatesContent::start(bool lookAlike) {
  if (stage_ != Stage::choosing) return;
  tasks_.start(search(lookAlike), "Duplicates: search ended");
}

// Resets what an earlier run left behind, shows the running view, then loads the media, searches
// and stamps the files found. A stop is not an error here: the search returns what it has, and
// that is shown as results with stopped_ set.
Task<void> DuplicatesContent::search(bool lookAlike) {
  stage_ = Stage::running;
  cancelRequested_ = false;
  stopped_ = false;
  progress_.reset();
  selectedIds_.clear();
  results_ = cleanup::adopt({});
  listed_.clear();
  showBody();
  try {
    auto items = co_await services_.albums.loadAllMedia();
    auto groups = co_await services_.search(
        std::move(items), lookAlike, [this] { return cancelRequested_; },
        [this](const SimilarMediaProgress& progress) { onProgress(progress); });
    std::vector<AlbumMediaItem> shown;
    // Flattens the groups with their keepers included, since remove() compares the keepers' stamps
    // as well. Groups of three and two items give five files to stamp.
    for (const auto& group : groups) shown.insert(shown.end(), group.items.begin(), group.items.end());
    // Stamping reads the file system, so it runs on the io lane, with its own copy of the list,
    // and leaves the interface responsive.
    listed_ = co_await onWorker(Lane::io, [shown] { return cleanup::stampsOf(shown); });
    // Read after the stamping too, so a stop pressed during that step still marks the results as
    // stopped.
    stopped_ = cancelRequested_;
    // Must be set before adoptGroups(), which calls showBody(); with the old stage the running
    // view would be built again.
    stage_ = Stage::results;
    adoptGroups(groups);
  } catch (const Cancelled&) {
    // Passed on untouched, so that the handler below neither logs a cancelled task as a failure
    // nor rebuilds widgets for it.
    throw;
  } catch (...) {
    log::failure("Duplicates: search failed", std::current_exception());
    stage_ = Stage::choosing;
    showBody();
    showMessage(catalogueOf(services_.scope).storageOperationFailedMessage());
  }
}

// Changes GTK widgets, so the search has to deliver its progress on the main thread. The view is
// refreshed only when showPhased() answers true.
void DuplicatesContent::onProgress(const SimilarMediaProgress& progress) {
  if (progress_.showPhased(progress)) updateRunning();
}

// Only raises the flag that the search polls; the stage changes later, when search() gets its
// groups back. The button goes insensitive at once to show that the request was taken.
void DuplicatesContent::requestStop() {
  cancelRequested_ = true;
  if (stop_) stop_->set_sensitive(false);
}

// Used both after a search and after a deletion. The results are replaced first because the
// selection is then filtered against them, which drops ticks for items no longer listed; the
// rebuild comes last so that it sees both.
void DuplicatesContent::adoptGroups(const std::vector<SimilarMediaGroup>& groups) {
  results_ = cleanup::adopt(groups);
  selectedIds_ = cleanup::keptSelection(selectedIds_, results_);
  showBody();
}

// Ignores ticks during a deletion and for items that the results do not offer as removable. The
// cards stay as they are: only the selection buttons and the delete bar are refreshed, so the list
// is not rebuilt on a tick.
void DuplicatesContent::toggle(const AlbumMediaItem& item, bool ticked) {
  if (deleting_ || results_.removableItem(item.id) == nullptr) return;
  cleanup::setTicked(selectedIds_, item.id, ticked);
  updateSelection();
}

// Unlike a single tick, a bulk change rebuilds the body, because the cards get their ticks from
// selectedIds_ when they are built.
void DuplicatesContent::selectAll() {
  if (deleting_) return;
  selectedIds_ = cleanup::selectAllIds(results_);
  showBody();
}

void DuplicatesContent::selectNone() {
  if (deleting_) return;
  selectedIds_.clear();
  showBody();
}

// Goes from the ticked ids to a checked list, a question, a second look at the files and then the
// move. The selection and the groups are taken once at the start, so the later steps work on the
// same set even if the page changes while the dialog is open.
Task<void> DuplicatesContent::remove() {
  if (deleting_) co_return;
  const auto selected = cleanup::selectedItems(selectedIds_, results_);
  if (selected.empty()) co_return;
  const auto groups = results_.groups();
  std::vector<AlbumMediaItem> keepers;
  // The first item of a group is treated as its keeper, so a group must not be empty here.
  for (const auto& group : groups) keepers.push_back(group.items.front());
  // File identities are looked up on the io lane and before the question, so the dialog gives the
  // number left after this check. With five ticked and one dropped, it asks about four; with none
  // left, no dialog appears.
  const auto toRemove = co_await onWorker(Lane::io, [selected, keepers] {
    return cleanup::safeToRemove(cleanup::identifyListings(selected), cleanup::identitiesOf(keepers));
  });
  if (toRemove.empty()) co_return;
  const auto count = static_cast<std::int64_t>(toRemove.size());
  const auto yes = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.duplicatesConfirmTitle(); },
      [count](const AppLocalizations& t) { return t.duplicatesConfirmTrashBody(count); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.deleteMediaAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::danger, "duplicates-confirm");
  // Anything but a clear yes ends it, including a dialog closed without an answer. deleting_ is
  // tested again because another removal may have begun while this one waited.
  if (yes != true || deleting_) co_return;
  // From here until it is cleared, ticking, the bulk selection buttons and a further removal are
  // refused. It is set before showBody() so that the rebuilt cards are disabled and the progress
  // bar appears.
  deleting_ = true;
  deleteDone_ = 0;
  deleteTotal_ = toRemove.size();
  showBody();
  try {
    // A last look at the files: what changed since it was shown stays.
    const auto planned = cleanup::planRemovals(toRemove, groups);
    std::vector<AlbumMediaItem> looked;
    for (const auto& removal : planned) {
      looked.push_back(removal.copy);
      // A keeper is looked at along with its copy, because the recheck weighs the state of both; a
      // removal without a keeper adds only itself.
      if (removal.keeper) looked.push_back(*removal.keeper);
    }
    const auto now = co_await onWorker(Lane::io, [looked] { return cleanup::stampsOf(looked); });
    const auto check = cleanup::recheckBeforeMoving(planned, listed_, now);
    MediaBulkOutcome outcome;
    // When the recheck holds everything back, the provider is not called and the outcome starts
    // empty, with only the changed files added below.
    if (!check.toMove.empty()) {
      outcome = co_await services_.albums.deleteMediaItems(check.toMove, [this](std::size_t done, std::size_t total) {
        deleteDone_ = done;
        deleteTotal_ = total;
        updateSelection();
      });
    }
    // Files held back count as failed in the message. If one of five planned copies has changed
    // and the other four are moved, it reports four removed and one failed.
    outcome.failed.insert(outcome.failed.end(), check.changed.begin(), check.changed.end());
    // Cleared before adoptGroups(), whose rebuild reads it to enable the cards and buttons again.
    deleting_ = false;
    // Only what really went is taken out, so failed copies remain listed. listed_ is not refreshed
    // here: it keeps the stamps from the search, and a file that changed since then is held back
    // on another try as well.
    adoptGroups(cleanup::withoutRemoved(results_.rows, outcome.succeeded));
    showMessage(cleanup::deletionMessage(catalogueOf(services_.scope), cleanup::DeletionWording::removed,
                                         outcome.succeeded.size(), outcome.failed.size()));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Duplicates: deletion failed", std::current_exception());
    // The results and the selection are left as they were, so the rebuilt page offers the same
    // copies again.
    deleting_ = false;
    showBody();
    showMessage(catalogueOf(services_.scope).mediaDeleteFailedMessage());
  }
}

void DuplicatesContent::showMessage(std::string text) {
  // Without a messenger on the navigator the message is dropped.
  if (SnackBarHost* host = services_.key.messenger()) host->showInstead(SnackBar{.text = std::move(text)});
}

// Replaces the whole body according to stage_. The raw pointers refer to widgets inside the old
// tree, so they are cleared before it is destroyed; the builder of the new view sets those it has,
// and the two updates at the end skip the null ones.
void DuplicatesContent::showBody() {
  bar_ = nullptr;
  phase_ = nullptr;
  counted_ = nullptr;
  stop_ = nullptr;
  selectAll_ = nullptr;
  selectNone_ = nullptr;
  deleteBar_ = nullptr;
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  switch (stage_) {
    case Stage::choosing:
      bodyWidget_ = buildChooser();
      break;
    case Stage::running:
      bodyWidget_ = buildRunning();
      break;
    case Stage::results:
      bodyWidget_ = results_.rows.empty() ? buildEmpty() : buildResults();
      break;
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  bodyWidget_->show_all();
  updateRunning();
  updateSelection();
}

std::unique_ptr<Gtk::Widget> DuplicatesContent::buildChooser() {
  LocaleScope& scope = services_.scope;
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("duplicates-chooser");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_border_width(kPadding);
  auto* title = wrappedLabel("duplicates-choose-title", utility_class::title);
  bindLabel(scope, *title, [&scope] { return catalogueOf(scope).duplicatesChooseTitle(); });
  auto* intro = wrappedLabel("duplicates-choose-intro", utility_class::muted);
  bindLabel(scope, *intro, [&scope] { return catalogueOf(scope).duplicatesChooseIntro(); });
  column->pack_start(*title, false, false);
  column->pack_start(*intro, false, false);
  column->pack_start(*buildChoiceCard(false), false, false);
  column->pack_start(*buildChoiceCard(true), false, false);
  scroller->add(*column);
  return scroller;
}

// Builds either card from one flag. The exact search is the one put forward, with the thicker
// border and the primary button; the look-alike card gets a secondary button and an extra caveat.
// The name prefixes the child widget names, as in duplicates-exact-start.
Gtk::Widget* DuplicatesContent::buildChoiceCard(bool lookAlike) {
  LocaleScope& scope = services_.scope;
  const std::string name = lookAlike ? "duplicates-similar" : "duplicates-exact";
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_name(name + "-card");
  card->get_style_context()->add_class("lumarex-duplicates-choice");
  if (!lookAlike) card->get_style_context()->add_class("lumarex-duplicates-choice-emphasised");
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(lookAlike ? "image-x-generic-symbolic" : "edit-copy-symbolic", Gtk::ICON_SIZE_DND);
  icon->set_pixel_size(28);
  icon->set_valign(Gtk::ALIGN_START);
  auto* title = wrappedLabel(name + "-title", "lumarex-duplicates-choice-title");
  bindLabel(scope, *title, [&scope, lookAlike] {
    return lookAlike ? catalogueOf(scope).duplicatesSimilarTitle() : catalogueOf(scope).duplicatesExactTitle();
  });
  top->pack_start(*icon, false, false);
  top->pack_start(*title, true, true);
  card->pack_start(*top, false, false);
  // A fixed estimate from the catalogue, not a measured time.
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chip->set_name(name + "-timing");
  chip->set_halign(Gtk::ALIGN_START);
  chip->get_style_context()->add_class("lumarex-duplicates-chip");
  auto* clock = Gtk::make_managed<Gtk::Image>();
  clock->set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_MENU);
  auto* timing = wrappedLabel(name + "-timing-text");
  timing->set_lines(2);
  timing->set_ellipsize(Pango::ELLIPSIZE_END);
  bindLabel(scope, *timing, [&scope, lookAlike] {
    return lookAlike ? catalogueOf(scope).duplicatesSimilarTiming() : catalogueOf(scope).duplicatesExactTiming();
  });
  chip->pack_start(*clock, false, false);
  chip->pack_start(*timing, false, false);
  card->pack_start(*chip, false, false);
  auto* body = wrappedLabel(name + "-body");
  bindLabel(scope, *body, [&scope, lookAlike] {
    return lookAlike ? catalogueOf(scope).duplicatesSimilarBody() : catalogueOf(scope).duplicatesExactBody();
  });
  card->pack_start(*body, false, false);
  if (lookAlike) {
    auto* caveat = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* info = Gtk::make_managed<Gtk::Image>();
    info->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_MENU);
    info->set_valign(Gtk::ALIGN_START);
    auto* text = wrappedLabel(name + "-caveat", utility_class::muted);
    bindLabel(scope, *text, [&scope] { return catalogueOf(scope).duplicatesSimilarCaveat(); });
    caveat->pack_start(*info, false, false);
    caveat->pack_start(*text, true, true);
    card->pack_start(*caveat, false, false);
  }
  auto alive = life_.token();
  auto* button = Gtk::make_managed<BaseButton>(
      scope,
      [&scope, lookAlike] {
        return lookAlike ? catalogueOf(scope).duplicatesSimilarStartAction()
                         : catalogueOf(scope).duplicatesExactStartAction();
      },
      lookAlike ? BaseButtonTone::secondary : BaseButtonTone::primary,
      [this, alive, lookAlike] {
        if (alive) start(lookAlike);
      },
      "edit-find-symbolic", true);
  button->set_name(name + "-start");
  card->pack_start(*button, false, false);
  return card;
}

// Creates the widgets but leaves the phase, count and fraction blank, since showBody() calls
// updateRunning() right after to fill them from progress_.
std::unique_ptr<Gtk::Widget> DuplicatesContent::buildRunning() {
  LocaleScope& scope = services_.scope;
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("duplicates-running");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(kPadding);
  bar_ = Gtk::make_managed<Gtk::ProgressBar>();
  bar_->set_name("duplicates-progress");
  bar_->set_size_request(280, -1);
  phase_ = Gtk::make_managed<Gtk::Label>();
  phase_->set_name("duplicates-phase");
  counted_ = Gtk::make_managed<Gtk::Label>();
  counted_->set_name("duplicates-counted");
  counted_->get_style_context()->add_class(utility_class::muted);
  // Keeps show_all() in showBody() from revealing the count before a total is known;
  // updateRunning() decides whether it is visible.
  counted_->set_no_show_all(true);
  auto alive = life_.token();
  auto* stop = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).duplicatesStopAction(); }, BaseButtonTone::secondary,
      [this, alive] {
        if (alive) requestStop();
      });
  stop->set_name("duplicates-stop");
  stop->set_halign(Gtk::ALIGN_CENTER);
  // A language change rebuilds this view in the middle of a search, and the button must stay
  // disabled if a stop was already asked for.
  stop->set_sensitive(!cancelRequested_);
  stop_ = stop;
  box->pack_start(*bar_, false, false);
  box->pack_start(*phase_, false, false);
  box->pack_start(*counted_, false, false);
  box->pack_start(*stop, false, false);
  return box;
}

// Does nothing outside the running view, where bar_ is null. With no total yet, each call moves
// the bar one pulse step; otherwise it shows the share done, so 30 of 120 gives 0.25. The clamp
// keeps a count that overshoots its total within the range the bar accepts.
void DuplicatesContent::updateRunning() {
  if (!bar_) return;
  const AppLocalizations& texts = catalogueOf(services_.scope);
  if (progress_.total() < 1) {
    bar_->pulse();
  } else {
    bar_->set_fraction(std::clamp(static_cast<double>(progress_.done()) / progress_.total(), 0.0, 1.0));
  }
  phase_->set_text(phaseText(texts, progress_.phase()));
  counted_->set_visible(progress_.total() > 0);
  counted_->set_text(texts.duplicatesProgress(progress_.done(), progress_.total()));
}

// Shown when the results have no rows, be it that nothing was found, the search was stopped early
// or the last groups were cleared away. The text tells a stopped search apart from a finished one.
std::unique_ptr<Gtk::Widget> DuplicatesContent::buildEmpty() {
  LocaleScope& scope = services_.scope;
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("duplicates-empty");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(32);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
  image->set_pixel_size(kEmptyIcon);
  image->set_opacity(0.38);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("duplicates-empty-title");
  title->get_style_context()->add_class(utility_class::title);
  bindLabel(scope, *title, [&scope] { return catalogueOf(scope).duplicatesEmptyTitle(); });
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_name("duplicates-empty-text");
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_max_width_chars(40);
  text->get_style_context()->add_class(utility_class::muted);
  const bool stopped = stopped_;
  bindLabel(scope, *text, [&scope, stopped] {
    return stopped ? catalogueOf(scope).duplicatesStoppedMessage() : catalogueOf(scope).duplicatesEmptyDescription();
  });
  box->pack_start(*image, false, false);
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  return box;
}

// Builds the header, the rows and the delete bar from results_. Its summary, size and heading
// texts are set once instead of bound to the locale, which works because a language change
// rebuilds the body.
std::unique_ptr<Gtk::Widget> DuplicatesContent::buildResults() {
  LocaleScope& scope = services_.scope;
  const AppLocalizations& texts = catalogueOf(scope);
  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_name("duplicates-results");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_name("duplicates-rows");
  list->set_selection_mode(Gtk::SELECTION_NONE);
  list->get_style_context()->add_class("lumarex-duplicates-rows");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  header->set_name("duplicates-header");
  header->set_margin_bottom(8);
  if (stopped_) {
    auto* stoppedLine = wrappedLabel("duplicates-stopped", utility_class::urgent);
    stoppedLine->set_text(texts.duplicatesStoppedMessage());
    header->pack_start(*stoppedLine, false, false);
  }
  auto* summary = wrappedLabel("duplicates-summary", utility_class::title);
  summary->set_text(texts.duplicatesSummary(results_.groupCount));
  auto* reclaimable = wrappedLabel("duplicates-reclaimable", utility_class::muted);
  reclaimable->set_text(texts.duplicatesReclaimable(formatByteSize(results_.reclaimable)));
  header->pack_start(*summary, false, false);
  header->pack_start(*reclaimable, false, false);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The rule is copied into the label callback, so the wording matches the rows built with it.
  // Whether the button is enabled is asked afresh in updateSelection().
  const auto rule = cleanup::selectAllRule(results_, deleting_);
  auto alive = life_.token();
  auto* all = Gtk::make_managed<BaseButton>(
      scope,
      [&scope, rule] {
        return rule.identicalCopiesLabel ? catalogueOf(scope).duplicatesSelectIdenticalAction()
                                         : catalogueOf(scope).duplicatesSelectAllAction();
      },
      BaseButtonTone::secondary,
      [this, alive] {
        if (alive) selectAll();
      });
  all->set_name("duplicates-select-all");
  auto* none = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).duplicatesSelectNoneAction(); }, BaseButtonTone::ghost,
      [this, alive] {
        if (alive) selectNone();
      });
  none->set_name("duplicates-select-none");
  selectAll_ = all;
  selectNone_ = none;
  buttons->pack_start(*all, false, false);
  buttons->pack_start(*none, false, false);
  header->pack_start(*buttons, false, false);
  list->append(*header);

  for (const auto& row : results_.rows) {
    // A row is either a section heading or a group: one without a heading must hold a group, as it
    // is dereferenced below.
    if (row.heading) {
      auto* heading = wrappedLabel("duplicates-heading", "lumarex-duplicates-heading");
      heading->set_text(*row.heading == SimilarityKind::identical ? texts.duplicatesIdenticalSectionTitle()
                                                                  : texts.duplicatesSimilarSectionTitle());
      heading->set_margin_top(8);
      heading->set_margin_bottom(8);
      list->append(*heading);
      continue;
    }
    AlbumsProvider& albums = services_.albums;
    auto* card = Gtk::make_managed<SimilarMediaGroupCard>(
        scope, services_.images,
        SimilarMediaGroupCardConfig{
            .group = *row.group,
            .selectedIds = selectedIds_,
            .enabled = !deleting_,
            .onToggle =
                [this, alive](const AlbumMediaItem& item, bool ticked) {
                  if (alive) toggle(item, ticked);
                },
            .keeperIds = results_.keeperIds,
            .albumTitleFor = [&albums](const AlbumMediaItem& item) { return albums.albumTitleForItem(item); }});
    list->append(*card);
  }
  // Rows are the list's content; no row takes focus or highlights.
  for (auto* child : list->get_children()) {
    if (auto* listRow = dynamic_cast<Gtk::ListBoxRow*>(child)) {
      listRow->set_activatable(false);
      listRow->set_selectable(false);
      listRow->set_margin_start(kPadding);
      listRow->set_margin_end(kPadding);
    }
  }
  list->set_margin_top(12);
  scroller->add(*list);
  column->pack_start(*scroller, true, true);
  column->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  deleteBar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  deleteBar_->set_name("duplicates-delete-bar");
  deleteBar_->set_border_width(12);
  // The bar's own border of 12 already insets its content, so a margin of 24 - 12 = 12 brings it
  // to the same 24 as the rows above.
  deleteBar_->set_margin_start(kPadding - 12);
  deleteBar_->set_margin_end(kPadding - 12);
  column->pack_start(*deleteBar_, false, false);
  buildDeleteBar();
  return column;
}

// Empties and refills the bar on each call, because the button's label holds the count and size of
// the present selection. During a deletion it adds a progress bar above the button, and the
// provider's progress callback comes through here to redraw it.
void DuplicatesContent::buildDeleteBar() {
  if (!deleteBar_) return;
  for (auto* child : deleteBar_->get_children()) deleteBar_->remove(*child);
  LocaleScope& scope = services_.scope;
  if (deleting_) {
    auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
    progress->set_name("duplicates-delete-progress");
    if (deleteTotal_ < 1) {
      progress->pulse();
    } else {
      // With 3 of 12 files done the bar stands at 0.25. The cast comes before the division, which
      // would otherwise cut off the fraction.
      progress->set_fraction(std::clamp(static_cast<double>(deleteDone_) / deleteTotal_, 0.0, 1.0));
    }
    deleteBar_->pack_start(*progress, false, false);
  }
  const auto selected = cleanup::selectedItems(selectedIds_, results_);
  const auto count = static_cast<std::int64_t>(selected.size());
  const std::string size = formatByteSize(cleanup::bytesOf(selected));
  auto alive = life_.token();
  auto* button = Gtk::make_managed<BaseButton>(
      scope, [&scope, count, size] { return catalogueOf(scope).duplicatesDeleteAction(count, size); },
      BaseButtonTone::danger,
      [this, alive] {
        if (alive) tasks_.start(remove(), "Duplicates: copies not removed");
      },
      "user-trash-symbolic", true);
  button->set_name("duplicates-delete");
  // Disabled with nothing ticked and while a deletion runs; remove() makes the same two checks
  // itself.
  button->set_sensitive(count > 0 && !deleting_);
  deleteBar_->pack_start(*button, false, false);
  deleteBar_->show_all();
}

// Brings the controls in line with the selection and deleting_ without touching the rows. The
// pointers are null outside the results view, so it can be called at any stage.
void DuplicatesContent::updateSelection() {
  if (selectAll_) selectAll_->set_sensitive(cleanup::selectAllRule(results_, deleting_).enabled);
  if (selectNone_) selectNone_->set_sensitive(!deleting_ && !selectedIds_.empty());
  buildDeleteBar();
}

}  // namespace lumarex::ui
