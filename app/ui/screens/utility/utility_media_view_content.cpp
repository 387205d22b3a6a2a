/*
 * Runs one media list from load to screen. A load, an item action or the viewer's answer replaces
 * `loaded_` and raises `listVersion_`; `rebuild` then filters it into `shown_`, picks the error,
 * spinner or browser body and sets the summary. Settings and locale changes go through `rebuild`
 * too, but reuse `shown_` while the version stands. Work that finishes later checks a life token,
 * or runs in `tasks_`, which the destructor stops. Code that changes `loaded_` has to raise the
 * version as well, or the old filtered list stays on screen.
 */
#include "ui/screens/utility/utility_media_view_content.hpp"

#include <glibmm/main.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"
#include "ui/features/media_actions/media_item_actions_dialog.hpp"
#include "ui/screens/utility/utility_load_failed_block.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kSyncIndicatorSize = 48;

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null; `loadItems` calls this only with a failure in hand. Something thrown that is not a
// std::exception gives the fixed text.
std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown failure";
}

}  // namespace

// The body is the overlay's main child and the header is added over it, so content can scroll
// beneath the bar. The spinner stands until the first load answers.
UtilityMediaViewContent::UtilityMediaViewContent(UtilityMediaViewServices services, UtilityMediaViewConfig config)
    : services_(std::move(services)), config_(std::move(config)) {
  ensureUtilityStyles();
  set_name(config_.key);
  bodySlot_.set_name("utility-media-body");
  overlay_.add(bodySlot_);
  if (config_.ownsScrolledUnderScope) {
    scope_ = std::make_unique<ScrolledUnderScope>(overlay_);
    add(*scope_);
  } else {
    add(overlay_);
  }
  buildHeader();
  showBody(Body::spinner);
  albumsChanged_ = services_.albums.signal_changed().connect([this] { followLibrary(); });
  settingsChanged_ = services_.settings.signal_changed().connect([this] { rebuild(); });
  localeChanged_ = services_.scope.signal_changed().connect([this] { rebuild(); });
  show_all();
  // Read before the load starts, so that a revision that moves during the load differs from this
  // one and causes a reload.
  seenRevision_ = services_.albums.libraryRevision();
  tasks_.start(loadItems(), "Utility view not loaded");
}

// The token goes first, so idle and post-frame callbacks still queued find it spent. Signals and
// tasks are then stopped while the members they use still exist.
UtilityMediaViewContent::~UtilityMediaViewContent() {
  life_.revoke();
  albumsChanged_.disconnect();
  settingsChanged_.disconnect();
  localeChanged_.disconnect();
  resized_.disconnect();
  tasks_.stopAll();
}

double UtilityMediaViewContent::topInset() const {
  return HeaderMetrics::expandedHeight();
}

// None means not loaded, while an empty vector means loaded with nothing to show; a shared filter
// that answers null counts as the latter. Each call filters and copies again, which is why
// `rebuild` takes its summary from `shown_` instead.
std::optional<std::vector<AlbumMediaItem>> UtilityMediaViewContent::shownItems() const {
  if (!loaded_) return std::nullopt;
  if (config_.sharedResultFilter) {
    const SharedMediaItems shown = config_.sharedResultFilter(*loaded_);
    return shown ? shown->toVector() : std::vector<AlbumMediaItem>();
  }
  return utility::applyResultFilter(*loaded_, config_.resultFilter);
}

std::optional<std::string> UtilityMediaViewContent::summary() const {
  const auto shown = shownItems();
  return utility::mediaSummary(catalogueOf(services_.scope), shown ? &*shown : nullptr);
}

// --- Loading. ---

Task<void> UtilityMediaViewContent::loadItems() {
  // The generation is taken before the wait. If load 2 starts while load 1 is waiting, load 1
  // returns without touching the view, whether it brought a list or a failure.
  ++loads_;
  const auto generation = loadGeneration_.next();
  std::exception_ptr failure;
  std::vector<AlbumMediaItem> items;
  try {
    items = co_await config_.loader(services_.albums);
  } catch (const Cancelled&) {
    // Cancellation is passed on, so that it is neither logged nor shown as a failed load.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // A newer load (Retry, a library change) answers for the view.
  if (!loadGeneration_.isCurrent(generation)) co_return;
  if (failure) {
    log::failure("Utility view: load failed", failure);
    // `loaded_` keeps its earlier list here, but `rebuild` looks at the error first, so the error
    // body shows even after a failed reload.
    loadError_ = failureText(failure);
  } else {
    loaded_ = std::move(items);
    ++listVersion_;
    loadError_.reset();
  }
  rebuild();
}

// Clearing both the list and the error makes `rebuild` choose the spinner, which also destroys the
// error block that asked for the retry.
void UtilityMediaViewContent::retry() {
  loaded_.reset();
  loadError_.reset();
  rebuild();
  tasks_.start(loadItems(), "Utility view not loaded");
}

// The albums signal also comes for changes that leave the revision alone, and those are ignored.
// Several moves before the next frame share one reload: with revisions 5, 6 and 7 in a row, 7 is
// remembered and a single load starts.
void UtilityMediaViewContent::followLibrary() {
  const std::int64_t revision = services_.albums.libraryRevision();
  if (revision == seenRevision_) return;
  seenRevision_ = revision;
  if (reloadPending_) return;
  reloadPending_ = true;
  auto alive = life_.token();
  // The old list stays on screen while the reload runs.
  addPostFrameCallback(*this, [this, alive] {
    if (!alive) return;
    reloadPending_ = false;
    tasks_.start(loadItems(), "Utility view not reloaded");
  });
}

// Dropping `shown_` forces the filter to run although the list version has not moved.
void UtilityMediaViewContent::refilter() {
  shown_ = nullptr;
  rebuild();
}

// Raising the version is what makes `rebuild` filter the new list.
void UtilityMediaViewContent::setLoaded(std::vector<AlbumMediaItem> items) {
  loaded_ = std::move(items);
  ++listVersion_;
  rebuild();
}

void UtilityMediaViewContent::replaceListedItem(const AlbumMediaItem& item) {
  if (loaded_) setLoaded(utility::replaceListedItem(*loaded_, item));
}

void UtilityMediaViewContent::removeListedItem(const AlbumMediaItem& item) {
  if (loaded_) setLoaded(utility::removeListedItem(*loaded_, item.id));
}

// --- Building. ---

void UtilityMediaViewContent::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  if (allocation.get_width() == width_) return;
  width_ = allocation.get_width();
  // The update waits for an idle step instead of changing the browser during allocation. While one
  // is queued, further widths only update `width_`: after 800, 790 and 780 the browser is updated
  // once, for 780. Returning false removes the idle source and lets the next change queue another.
  if (!browser_ || resized_.connected()) return;
  auto alive = life_.token();
  resized_ = Glib::signal_idle().connect([this, alive] {
    if (alive && browser_) browser_->update(browserInputs());
    return false;
  });
}

void UtilityMediaViewContent::rebuild() {
  if (!loaded_) {
    shown_ = nullptr;
  } else if (!shown_ || shownVersion_ != listVersion_) {
    // A shared filter's answer goes to the browser as it is, without a copy
    // of its records; the same answer keeps the grid's tiles.
    if (config_.sharedResultFilter) {
      shown_ = config_.sharedResultFilter(*loaded_);
      // A null answer becomes an empty list, because a null `shown_` stands for nothing loaded.
      if (!shown_) shown_ = SharedMediaItems(MediaItemOrder());
    } else {
      // `loaded_` is set in this branch, so `shownItems` has a value to move from.
      shown_ = SharedMediaItems(std::move(*shownItems()));
    }
  }
  shownVersion_ = listVersion_;
  if (loadError_) {
    showBody(Body::error);
  } else if (!loaded_) {
    showBody(Body::spinner);
  } else {
    showBody(Body::browser);
  }
  // From the list just filtered: the filter runs once per rebuild.
  const auto text = utility::mediaSummary(catalogueOf(services_.scope), shown_.get());
  summary_.set_text(text.value_or(""));
  if (summaryFold_) summaryFold_->set_visible(text.has_value());
}

AlbumMediaBrowserInputs UtilityMediaViewContent::browserInputs() {
  AlbumMediaBrowserInputs in;
  in.items = shown_;
  // A width of 0 or 1 means that no real allocation has come yet, so 1000 is used until one does.
  in.preferences = services_.settings.albumPreferencesForWidth(width_ > 1 ? width_ : 1000);
  if (in.preferences.columns) in.columns = static_cast<int>(*in.preferences.columns);
  in.emptyTitle = config_.emptyTitle ? config_.emptyTitle() : std::string();
  in.emptyDescription = config_.emptyDescription ? config_.emptyDescription() : std::string();
  // The browser's callbacks hold `this`, so each checks the token before using the view.
  auto alive = life_.token();
  in.onOpen = [this, alive](const AlbumMediaItem& item, TileRect rect) {
    if (alive) openMediaViewer(item, rect);
  };
  in.onLongPress = [this, alive](const AlbumMediaItem& item) {
    if (!alive) return;
    // Runs to its end on its own: the chosen action moves, deletes or changes
    // the item, which must not stop halfway.
    spawn(showItemContextMenu(item), "Utility item sheet failed");
  };
  return in;
}

void UtilityMediaViewContent::showBody(Body body) {
  // A spinner or error body already on screen is left alone. A browser in the same locale only
  // takes new inputs and so keeps its widget; a changed locale builds a new one, since its texts
  // and date locale are given at construction.
  const bool same = bodyBuilt_ && body == body_;
  if (same && body != Body::browser) return;
  if (same && browser_ && browserLocale_ == services_.scope.locale()) {
    browser_->update(browserInputs());
    return;
  }
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  // The members own both widgets, so the listener leaves the slot and the browser leaves the
  // listener before either is destroyed.
  if (listener_) {
    if (listener_->get_parent()) bodySlot_.remove(*listener_);
    if (browser_ && browser_->get_parent()) listener_->remove(*browser_);
  }
  listener_.reset();
  browser_.reset();
  body_ = body;
  bodyBuilt_ = true;
  switch (body) {
    case Body::error:
      bodyWidget_ = std::make_unique<UtilityLoadFailedBlock>(
          services_.scope, "utility-load-failed", true, [this] { retry(); }, topInset());
      break;
    case Body::spinner: {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_name("utility-spinner");
      spinner->set_size_request(kSpinnerSize, kSpinnerSize);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      auto reset = std::make_unique<ScrolledUnderReset>(*spinner);
      reset->set_margin_top(static_cast<int>(topInset()));
      bodyWidget_ = std::move(reset);
      break;
    }
    case Body::browser: {
      browserLocale_ = services_.scope.locale();
      browser_ = std::make_unique<AlbumMediaBrowser>(
          AlbumMediaBrowserServices{
              .images = services_.images,
              .localizations = catalogueOf(services_.scope),
              .dates = {.locale = services_.scope.locale(), .currentYear = services_.currentYear}},
          browserInputs());
      browser_->set_name("utility-media-browser");
      browser_->setInsets(topInset(), 0);
      listener_ = std::make_unique<ScrolledUnderListener>(*browser_);
      break;
    }
  }
  // The browser case sets `listener_` and the other two set `bodyWidget_`, so one of them is
  // present here.
  Gtk::Widget& shown = listener_ ? static_cast<Gtk::Widget&>(*listener_) : *bodyWidget_;
  shown.set_hexpand(true);
  shown.set_vexpand(true);
  bodySlot_.pack_start(shown, true, true);
  shown.show_all();
}

void UtilityMediaViewContent::buildHeader() {
  LocaleScope& scope = services_.scope;
  auto alive = life_.token();
  auto close = [this, alive] {
    if (alive && config_.onClose) config_.onClose();
  };
  auto back = [&scope, close](const std::string& name) {
    return makeUtilityIconButton(
        scope, name, "go-previous-symbolic", [&scope] { return catalogueOf(scope).backButtonLabel(); }, true, close);
  };
  row_.set_name("utility-header-row");
  // With a sidebar the toggle takes the leading place and the back button moves to the end under
  // the name "utility-close"; both back buttons run the same `close`.
  if (config_.onToggleSidebar) {
    row_.pack_start(
        *makeUtilityIconButton(
            scope, "utility-sidebar-toggle", config_.sidebarOpen ? "sidebar-show-symbolic" : "open-menu-symbolic",
            [&scope] { return catalogueOf(scope).accountMenuTitle(); }, false,
            [this, alive] {
              if (alive && config_.onToggleSidebar) config_.onToggleSidebar();
            }),
        false, false);
  } else {
    row_.pack_start(*back("utility-back"), false, false);
  }
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(static_cast<int>(HeaderMetrics::leadingGap()), -1);
  row_.pack_start(*gap, false, false);
  if (config_.headerContent) {
    config_.headerContent->set_hexpand(true);
    row_.pack_start(*config_.headerContent, true, true);
  } else {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_valign(Gtk::ALIGN_CENTER);
    title_.set_name("utility-title");
    title_.get_style_context()->add_class(utility_class::title);
    summary_.set_name("utility-summary");
    summary_.get_style_context()->add_class(utility_class::summary);
    for (Gtk::Label* label : {&title_, &summary_}) {
      label->set_xalign(0);
      label->set_ellipsize(Pango::ELLIPSIZE_END);
      label->set_single_line_mode(true);
    }
    if (config_.title) bindLabel(scope, title_, config_.title);
    summaryFold_ = std::make_unique<FoldAway>(summary_);
    // Keeps the constructor's `show_all` from revealing an empty summary line. It also stops
    // `show_all` from reaching the label inside, so that one is shown by hand.
    summaryFold_->set_no_show_all(true);
    summary_.show();
    column->pack_start(title_, false, false);
    column->pack_start(*summaryFold_, false, false);
    row_.pack_start(*column, true, true);
  }
  if (services_.sync) {
    syncIndicator_ = std::make_unique<SyncStatusIndicator>(scope, *services_.sync, false, kSyncIndicatorSize);
    row_.pack_start(*syncIndicator_, false, false);
  }
  if (config_.onToggleSidebar) row_.pack_start(*back("utility-close"), false, false);
  shell_ = std::make_unique<UtilityHeaderShell>(
      row_, UtilityHeaderShellOptions{.horizontalPadding = config_.horizontalPadding, .collapsible = true});
  overlay_.add_overlay(*shell_);
}

// --- Viewer and item actions. ---

void UtilityMediaViewContent::openMediaViewer(const AlbumMediaItem& item, TileRect sourceRect) {
  tasks_.start(pushViewer(item, sourceRect), "Viewer not opened");
}

// The item is taken by value because the coroutine can outlast the caller's reference. The start
// index counts in the filtered list: with a, b and c shown, c opens at 2. An item that the filter
// no longer shows opens nothing.
Task<void> UtilityMediaViewContent::pushViewer(AlbumMediaItem item, TileRect sourceRect) {
  if (!services_.openViewer || !loaded_ || loaded_->empty()) co_return;
  std::vector<AlbumMediaItem> shown = *shownItems();
  const auto found =
      std::find_if(shown.begin(), shown.end(), [&](const AlbumMediaItem& it) { return it.id == item.id; });
  if (found == shown.end()) co_return;
  const auto start = static_cast<std::size_t>(found - shown.begin());
  auto result = co_await services_.openViewer(UtilityViewerRequest{
      .title = config_.title ? config_.title() : std::string(),
      .startIndex = start,
      .items = shown,
      .sourceRect = sourceRect,
  });
  // The list may have been cleared by a retry while the viewer was open; there is then nothing to
  // merge into.
  if (!result || !loaded_) co_return;
  // `shown` is still the list as sent to the viewer. If 3 of 10 items were shown, the merge
  // receives all 10, those 3 and the viewer's answer.
  loaded_ = utility::mergeViewerResult(*loaded_, shown, result->items());
  ++listVersion_;
  loadError_.reset();
  rebuild();
}

// Started outside `tasks_`, so the view may be destroyed at either wait. The callbacks and the
// step after the dialog check the token before going on, while `actions` lives in the coroutine
// and lets a chosen action finish without the view.
Task<void> UtilityMediaViewContent::showItemContextMenu(AlbumMediaItem item) {
  if (!services_.actionContext) co_return;
  auto context = services_.actionContext(life_.token());
  if (!context) co_return;
  auto token = life_.token();
  auto actions = std::make_shared<MediaItemActions>(MediaItemActions{
      .context = *context,
      .item = item,
      .onItemChanged =
          [this, token](AlbumMediaItem changed) {
            if (token) replaceListedItem(changed);
          },
      .onItemRemoved =
          [this, token](AlbumMediaItem removed, std::string message) {
            if (!token) return;
            removeListedItem(removed);
            showMessage(std::move(message));
          },
      .showMessage =
          [this, token](std::string text) {
            if (token) showMessage(std::move(text));
          },
  });
  const bool readOnly = services_.albums.isReadOnlyAlbum(item.albumId);
  auto chosen = co_await MediaItemActionsDialog::show(services_.key, item, actions->isAlbumCover(), readOnly);
  if (!chosen || !token) co_return;
  co_await actions->run(*chosen);
}

void UtilityMediaViewContent::showMessage(std::string text) {
  // With no messenger at hand the message is dropped.
  if (SnackBarHost* host = services_.key.messenger()) host->showInstead(SnackBar{.text = std::move(text)});
}

}  // namespace lumarex::ui
