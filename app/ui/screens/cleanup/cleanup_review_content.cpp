/*
 * Shows the items of one cleanup suggestion, lets the user tick them and moves the ticked ones to
 * the trash. The constructor fills items_ and selectedIds_ and starts stampListed(), which records
 * the state of the files. toggle() and selectAllOrNone() change the ticks; remove() confirms,
 * compares the files with the recorded state, deletes and drops what is gone. Each of these ends
 * in showBody(), which rebuilds the list and, through updateFooter(), the buttons. While deleting_
 * is set the selection is frozen.
 */
#include "ui/screens/cleanup/cleanup_review_content.hpp"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <exception>
#include <set>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/cleanup/cleanup_rules.hpp"
#include "screen_logic/cleanup/duplicates_results.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"
#include "ui/screens/cleanup/similar_media_group_card.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {

namespace {

constexpr int kPadding = 24;

// The reasons for which a copy is deleted because another one is kept; remove() checks these
// against the keepers before it asks.
bool duplicateReason(CleanupReason reason) {
  return reason == CleanupReason::exactDuplicates || reason == CleanupReason::nearDuplicates;
}

}  // namespace

// The cleanup page and this review page both take their titles from here, so a reason reads the
// same on each. A value outside the enum gives an empty string.
std::string titleForReason(const AppLocalizations& texts, CleanupReason reason) {
  switch (reason) {
    case CleanupReason::screenshots:
      return texts.cleanupReasonScreenshotsTitle();
    case CleanupReason::messagingImages:
      return texts.cleanupReasonMessagingTitle();
    case CleanupReason::largeVideos:
      return texts.cleanupReasonLargeVideosTitle();
    case CleanupReason::exactDuplicates:
      return texts.cleanupReasonExactDuplicatesTitle();
    case CleanupReason::nearDuplicates:
      return texts.duplicatesSimilarTitle();
    case CleanupReason::neverOpened:
      return texts.cleanupReasonNeverOpenedTitle();
  }
  return {};
}

// Companion of titleForReason() with the same cases; a new reason needs an entry in both.
std::string descriptionForReason(const AppLocalizations& texts, CleanupReason reason) {
  switch (reason) {
    case CleanupReason::screenshots:
      return texts.cleanupReasonScreenshotsDescription();
    case CleanupReason::messagingImages:
      return texts.cleanupReasonMessagingDescription();
    case CleanupReason::largeVideos:
      return texts.cleanupReasonLargeVideosDescription();
    case CleanupReason::exactDuplicates:
      return texts.cleanupReasonExactDuplicatesDescription();
    case CleanupReason::nearDuplicates:
      return texts.cleanupReasonNearDuplicatesDescription();
    case CleanupReason::neverOpened:
      return texts.cleanupReasonNeverOpenedDescription();
  }
  return {};
}

// items_ is a copy that shrinks as files go, while suggestion_ still supplies the groups and
// keepers that the removal is planned with. onChanged is called after a removal that moved
// something or ended in an exception.
CleanupReviewContent::CleanupReviewContent(CleanupReviewServices services, CleanupSuggestion suggestion,
                                           std::function<void()> onClose, std::function<void()> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      suggestion_(std::move(suggestion)),
      onClose_(std::move(onClose)),
      onChanged_(std::move(onChanged)) {
  ensureUtilityStyles();
  set_name("cleanup-review");
  items_ = suggestion_.items;
  selectedIds_ = cleanup::initialSelection(suggestion_);
  LocaleScope& scope = services_.scope;
  auto alive = life_.token();
  auto* back = makeUtilityIconButton(
      scope, "cleanup-review-back", "go-previous-symbolic", [&scope] { return catalogueOf(scope).backButtonLabel(); },
      true,
      [this, alive] {
        if (alive && onClose_) onClose_();
      });
  auto* toggle = Gtk::make_managed<BaseButton>(
      scope,
      [this] {
        // updateFooter() makes the same choice of text when the selection changes, so the two have
        // to agree.
        const auto& texts = catalogueOf(services_.scope);
        return selectedIds_.empty() ? texts.selectAllAction() : texts.duplicatesSelectNoneAction();
      },
      BaseButtonTone::ghost,
      [this, alive] {
        if (alive) selectAllOrNone();
      });
  toggle->set_name("cleanup-review-select");
  // A plain pointer to the managed button, which the app bar receives as an action. It must be set
  // before showBody() below, which reaches updateFooter().
  selectToggle_ = toggle;
  const CleanupReason reason = suggestion_.reason;
  auto* bar = Gtk::make_managed<WindowAwareAppBar>(
      services_.key, scope, [&scope, reason] { return titleForReason(catalogueOf(scope), reason); },
      WindowAwareAppBarOptions{.leading = back, .actions = {toggle}});
  bar->set_name("cleanup-review-app-bar");
  pack_start(*bar, false, false);
  bodySlot_.set_name("cleanup-review-body");
  pack_start(bodySlot_, true, true);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);

  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  footer->set_name("cleanup-review-footer");
  footer->set_border_width(12);
  // The border of 12 plus this margin of 12 gives 24, which lines the footer up with the kPadding
  // of the group list.
  footer->set_margin_start(kPadding - 12);
  footer->set_margin_end(kPadding - 12);
  auto* description = Gtk::make_managed<Gtk::Label>();
  description->set_name("cleanup-review-description");
  description->set_xalign(0);
  description->set_line_wrap(true);
  description->get_style_context()->add_class(utility_class::muted);
  // Decided once when the page opens; the note does not depend on what is ticked later.
  const bool otherAlbums = !suggestion_.reviewFirstIds.empty();
  bindLabel(scope, *description, [&scope, reason, otherAlbums] {
    const auto& texts = catalogueOf(scope);
    auto text = descriptionForReason(texts, reason);
    if (otherAlbums) text += " " + texts.cleanupReviewOtherAlbumNote();
    return text;
  });
  footer->pack_start(*description, false, false);
  footerAction_.set_halign(Gtk::ALIGN_END);
  footer->pack_start(footerAction_, false, false);
  pack_start(*footer, false, false);
  showBody();
  show_all();
  localeChanged_ = scope.signal_changed().connect([this] { showBody(); });
  // What the files are now, for the last look before they move.
  tasks_.start(stampListed(), "Cleanup review: files not examined");
}

// The token goes first so that handlers still to come do nothing, then the locale signal and the
// tasks, while the fields they use still exist.
CleanupReviewContent::~CleanupReviewContent() {
  life_.revoke();
  localeChanged_.disconnect();
  tasks_.stopAll();
}

// Flips the tick of one item according to selectedIds_, which is the sole record of the selection;
// the rebuilt widgets take their state from it. Ignored during a deletion.
void CleanupReviewContent::toggle(const AlbumMediaItem& item) {
  if (deleting_) return;
  const bool ticked = std::find(selectedIds_.begin(), selectedIds_.end(), item.id) != selectedIds_.end();
  cleanup::setTicked(selectedIds_, item.id, !ticked);
  showBody();
}

// Does nothing on an empty list or during a deletion, the same two cases in which updateFooter()
// makes the button insensitive.
void CleanupReviewContent::selectAllOrNone() {
  if (deleting_ || items_.empty()) return;
  selectedIds_ = cleanup::selectAllOrNone(items_, selectedIds_);
  showBody();
}

// Moves the ticked items in this order: narrow them down for duplicates, confirm, look at the
// files again, delete, update the page. Nothing is changed before the confirmation, and an item
// leaves the list only when its deletion succeeded.
Task<void> CleanupReviewContent::remove() {
  if (deleting_) co_return;
  // A snapshot taken now, since the page can change during the waits below.
  const auto selected = cleanup::selectedOf(items_, selectedIds_);
  std::vector<AlbumMediaItem> toRemove = selected;
  if (duplicateReason(suggestion_.reason)) {
    const auto keepers = suggestion_.keepers;
    // Examines files, so it runs on the io lane, with copies because the page stays usable
    // meanwhile. The result can be smaller than the selection: with 5 ticked and 3 that may go,
    // the dialog asks about 3.
    toRemove = co_await onWorker(Lane::io, [selected, keepers] {
      return cleanup::safeToRemove(cleanup::identifyListings(selected), cleanup::identitiesOf(keepers));
    });
  }
  // deleting_ is tested again after each wait up to here, because a second press may have started
  // another remove() that got further.
  if (toRemove.empty() || deleting_) co_return;
  const auto count = static_cast<std::int64_t>(toRemove.size());
  const auto yes = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.cleanupConfirmTitle(); },
      [count](const AppLocalizations& t) { return t.duplicatesConfirmTrashBody(count); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.deleteMediaAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::primary, "cleanup-review-confirm");
  // Anything but an explicit true counts as no.
  if (yes != true || deleting_) co_return;
  // Set before the redraw, which then shows a spinner instead of the delete button and disabled
  // group cards.
  deleting_ = true;
  showBody();
  try {
    // The user may confirm before the first look at the files has finished. Without its result
    // there would be nothing to compare with.
    if (!stamped_) co_await stampListed();
    // A last look at the files: what changed since the page opened stays.
    const auto planned = cleanup::planRemovals(toRemove, suggestion_.groups);
    std::vector<AlbumMediaItem> looked;
    for (const auto& removal : planned) {
      looked.push_back(removal.copy);
      // The kept copy is examined as well, since a removal is justified by it. Three removals of
      // which two have a keeper give five files to look at.
      if (removal.keeper) looked.push_back(*removal.keeper);
    }
    const auto now = co_await onWorker(Lane::io, [looked] { return cleanup::stampsOf(looked); });
    const auto check = cleanup::recheckBeforeMoving(planned, listed_, now);
    MediaBulkOutcome outcome;
    if (!check.toMove.empty()) outcome = co_await services_.albums.deleteMediaItems(check.toMove);
    // Files that changed were not moved and are reported as failed: of 4 planned with 1 changed
    // and 3 moved, the message counts 3 and 1.
    outcome.failed.insert(outcome.failed.end(), check.changed.begin(), check.changed.end());
    std::set<std::string> gone;
    for (const auto& item : outcome.succeeded) gone.insert(item.id);
    // Cleared before showBody(), or the redraw would still show the spinner.
    deleting_ = false;
    // Goes by the ids that succeeded, so what failed or changed stays listed and can be tried
    // again.
    std::erase_if(items_, [&gone](const AlbumMediaItem& item) { return gone.contains(item.id); });
    std::erase_if(selectedIds_, [&gone](const std::string& id) { return gone.contains(id); });
    showBody();
    showMessage(cleanup::deletionMessage(catalogueOf(services_.scope), cleanup::DeletionWording::moved,
                                         outcome.succeeded.size(), outcome.failed.size()));
    if (!outcome.succeeded.empty() && onChanged_) onChanged_();
  } catch (const Cancelled&) {
    // A stopped task must not reach the handler below, which would redraw the page and report a
    // failure.
    throw;
  } catch (...) {
    log::failure("Cleanup review: deletion failed", std::current_exception());
    deleting_ = false;
    showBody();
    showMessage(catalogueOf(services_.scope).mediaDeleteFailedMessage());
    // How much was moved before the exception is unknown here, so the owner is told in any case.
    if (onChanged_) onChanged_();
    // Started as a task of its own because C++ does not allow co_await inside a catch handler.
    tasks_.start(pruneToLibrary(), "Cleanup review: not pruned");
  }
}

// Records the state of the listed files and the keepers as the baseline for remove(). It can run
// twice at once, from the constructor and from a quick remove(); the one that finishes first sets
// the baseline.
Task<void> CleanupReviewContent::stampListed() {
  auto all = items_;
  all.insert(all.end(), suggestion_.keepers.begin(), suggestion_.keepers.end());
  auto stamps = co_await onWorker(Lane::io, [all] { return cleanup::stampsOf(all); });
  // The first look counts; a later one would hide a change.
  if (stamped_) co_return;
  listed_ = std::move(stamps);
  stamped_ = true;
}

// Brings the page back in line with the library after a failed deletion by dropping items and
// ticks whose ids are no longer there. It never adds items.
Task<void> CleanupReviewContent::pruneToLibrary() {
  std::vector<AlbumMediaItem> library;
  try {
    library = co_await services_.albums.loadAllMedia();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // Without a library list to compare with, the page stays as it is; dropping everything would
    // be wrong.
    co_return;
  }
  std::set<std::string> ids;
  for (const auto& item : library) ids.insert(item.id);
  std::erase_if(items_, [&ids](const AlbumMediaItem& item) { return !ids.contains(item.id); });
  std::erase_if(selectedIds_, [&ids](const std::string& id) { return !ids.contains(id); });
  showBody();
}

// Without a messenger for this key the text is dropped.
void CleanupReviewContent::showMessage(std::string text) {
  // Queued behind a message already showing.
  if (SnackBarHost* host = services_.key.messenger()) host->show(SnackBar{.text = std::move(text)});
}

// Rebuilds the body as group cards when shownGroups() gives a value, otherwise as a grid. Ticks
// are copied into the new widgets, so any change to selectedIds_, items_ or deleting_ needs this
// call to become visible. It ends with the footer, which depends on the same fields.
void CleanupReviewContent::showBody() {
  LocaleScope& scope = services_.scope;
  const AppLocalizations& texts = catalogueOf(scope);
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  auto alive = life_.token();
  if (const auto groups = cleanup::shownGroups(suggestion_, items_)) {
    auto scroller = std::make_unique<Gtk::ScrolledWindow>();
    scroller->set_name("cleanup-review-groups");
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_border_width(kPadding);
    for (const auto& group : *groups) {
      column->pack_start(*Gtk::make_managed<SimilarMediaGroupCard>(
                             scope, services_.images,
                             SimilarMediaGroupCardConfig{.group = group,
                                                         .selectedIds = selectedIds_,
                                                         .enabled = !deleting_,
                                                         .onToggle =
                                                             [this, alive](const AlbumMediaItem& item, bool) {
                                                               // The card's own new state is ignored; toggle()
                                                               // works it out from selectedIds_.
                                                               if (alive) toggle(item);
                                                             },
                                                         .keeperIds = {},
                                                         .albumTitleFor = {}}),
                         false, false);
    }
    scroller->add(*column);
    bodyWidget_ = std::move(scroller);
  } else {
    AlbumMediaBrowserInputs in;
    // The browser gets its own constant copy, so later removals from items_ don't alter a list it
    // is showing.
    in.items = std::make_shared<const std::vector<AlbumMediaItem>>(items_);
    // GTK reports a width of 1 before the first allocation, as when the constructor calls this.
    // Then 1000 stands in; an allocated 640 is used as it is.
    const int width = get_allocated_width() > 1 ? get_allocated_width() : 1000;
    in.preferences = services_.settings.albumPreferencesForWidth(width);
    if (in.preferences.columns) in.columns = static_cast<int>(*in.preferences.columns);
    in.emptyTitle = texts.cleanupEmptyTitle();
    in.emptyDescription = texts.cleanupEmptyDescription();
    in.selectionMode = true;
    in.selectedIds = std::set<std::string>(selectedIds_.begin(), selectedIds_.end());
    auto toggleItem = [this, alive](const AlbumMediaItem& item) {
      if (alive) toggle(item);
    };
    // A tap on a tile ticks it as well, rather than opening the item.
    in.onOpen = [toggleItem](const AlbumMediaItem& item, TileRect) { toggleItem(item); };
    in.onToggleSelection = toggleItem;
    auto browser = std::make_unique<AlbumMediaBrowser>(
        AlbumMediaBrowserServices{.images = services_.images,
                                  .localizations = texts,
                                  .dates = {.locale = scope.locale(), .currentYear = services_.currentYear}},
        std::move(in));
    browser->set_name("cleanup-review-grid");
    bodyWidget_ = std::move(browser);
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  bodyWidget_->show_all();
  updateFooter();
}

// Sets the select button and replaces the footer's action according to the selection and
// deleting_.
void CleanupReviewContent::updateFooter() {
  LocaleScope& scope = services_.scope;
  if (selectToggle_) {
    const auto& texts = catalogueOf(scope);
    selectToggle_->set_label(selectedIds_.empty() ? texts.selectAllAction() : texts.duplicatesSelectNoneAction());
    selectToggle_->set_sensitive(!items_.empty() && !deleting_);
  }
  // get_children() returns a list of its own, so removing while looping over it does not disturb
  // the loop.
  for (auto* child : footerAction_.get_children()) footerAction_.remove(*child);
  if (deleting_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("cleanup-review-deleting");
    spinner->set_size_request(24, 24);
    spinner->start();
    footerAction_.pack_start(*spinner, false, false);
  } else {
    // Count and size describe the ticked items still listed. They are captured by value in the
    // label, so a new language shows the same numbers; new numbers come with a new button.
    const auto selected = cleanup::selectedOf(items_, selectedIds_);
    const auto count = static_cast<std::int64_t>(selected.size());
    const std::string size = formatByteSize(cleanup::bytesOf(selected));
    auto alive = life_.token();
    auto* button = Gtk::make_managed<BaseButton>(
        scope, [&scope, count, size] { return catalogueOf(scope).cleanupDeleteAction(count, size); },
        BaseButtonTone::danger,
        [this, alive] {
          if (alive) tasks_.start(remove(), "Cleanup review: files not moved");
        },
        "user-trash-symbolic");
    button->set_name("cleanup-review-delete");
    // With nothing ticked the button stays visible but can't be pressed.
    button->set_sensitive(count > 0);
    footerAction_.pack_start(*button, false, false);
  }
  footerAction_.show_all();
}

}  // namespace lumarex::ui
