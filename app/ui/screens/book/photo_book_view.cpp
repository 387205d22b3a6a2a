/*
 * Shows the listing's photos as a book and turns drags, taps, keys, menus and timers into page
 * turns, overlay changes and listing updates. A drag or startTurn feeds the motion object,
 * runSettle advances it frame by frame, and onTurnEnded moves the book model and rebuilds the
 * action bars for the pages now open. The bars are built from a snapshot of their item, so a
 * change of listing, layout or slideshow needs rebuildActionBars. Callbacks given to timers, idle
 * steps and media actions check a life token first. Closing goes through popWithItems, which hands
 * the listing to services_.close once.
 */
#include "ui/screens/book/photo_book_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "models/display_enumerations.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "ui/features/media_actions/media_actions_service.hpp"
#include "ui/features/media_overlay/media_overlay_menu_host.hpp"
#include "ui/features/media_overlay/media_overlay_style.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/menu_layer.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

// Velocity from the pointer's last tenth of a second.
constexpr std::uint32_t kVelocityWindowMs = 100;

// Passes the enumerator's value plus one, so value 0 asks for step 1; reordering the enumerators
// would change the page insets.
double insetFactorOf(PhotoBookPagePadding padding) {
  return bookInsetFactor(static_cast<int>(padding) + 1);
}

}  // namespace

// The members build on each other (canvas_ takes state_ and sources_, keys_ takes back_, topFade_
// takes topBar_), and C++ initializes them in the order the class declares them, so that order
// matters. The displayPath and images come from the member services_, because the parameter has
// been moved from by then.
PhotoBookView::PhotoBookView(LocaleScope& scope, PhotoBookServices services, std::string title,
                             std::vector<AlbumMediaItem> items)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      services_(std::move(services)),
      title_(std::move(title)),
      state_(std::move(items)),
      sources_(services_.displayPath),
      canvas_(state_, services_.images, sources_, scope, title_),
      back_([this] { popWithCurrentItems(); }, overlay_),
      keys_(
          back_, [this] { startTurn(PageTurnDirection::backward); }, [this] { startTurn(PageTurnDirection::forward); }),
      topBar_(scope, MediaOverlayTopBarProps{}),
      topFade_(topBar_) {
  ensureMediaOverlayStyles();
  // The actions' awaits check that the book is still there.
  services_.actions.host = life_.token();
  set_name("photo-book");
  pack_start(keys_, true, true);
  overlay_.add(canvas_);
  // The gestures and the double-click handler below need these events in the canvas's mask.
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);

  menuButton_.set_name("photo-book-menu");
  menuButton_.set_relief(Gtk::RELIEF_NONE);
  menuButton_.get_style_context()->add_class("media-overlay-icon-button");
  menuButton_.add(*Gtk::manage(makeOverlayIcon("open-menu-symbolic", 20).release()));
  bindTooltip(scope_, menuButton_, [this] { return catalogueOf(scope_).mediaViewerMoreMenuTooltip(); });
  bindAccessibleName(scope_, menuButton_, [this] { return catalogueOf(scope_).mediaViewerMoreMenuTooltip(); });
  menuButton_.signal_clicked().connect([this] { openMenu(); });
  bindAccessibleName(scope_, canvas_, [this] { return catalogueOf(scope_).photoBookViewAction(); });

  topFade_.set_name("photo_book_top_overlay");
  topFade_.set_valign(Gtk::ALIGN_START);
  overlay_.add_overlay(topFade_);
  // Connected ahead of the overlay's default handler, so a true from onChildPosition decides the
  // place and a false falls back to the overlay's own alignment.
  overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &PhotoBookView::onChildPosition), false);
  updateTopBar();
  scope_.signal_changed().connect(sigc::mem_fun(*this, &PhotoBookView::updateTopBar));

  // Both gestures watch the primary button on the same canvas. The drag begins with the press and
  // clears dragMoved_, which onReleased reads to tell a tap from a drag.
  drag_ = Gtk::GestureDrag::create(canvas_);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->set_touch_only(false);
  drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &PhotoBookView::onDragBegin));
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &PhotoBookView::onDragUpdate));
  drag_->signal_drag_end().connect(sigc::mem_fun(*this, &PhotoBookView::onDragEnd));
  press_ = Gtk::GestureMultiPress::create(canvas_);
  press_->set_button(GDK_BUTTON_PRIMARY);
  press_->signal_released().connect(sigc::mem_fun(*this, &PhotoBookView::onReleased));
  // The second press of a double click, as the display reports it.
  canvas_.signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) handleDoubleTap(event->x);
        return false;
      },
      false);

  // The layout changes while the canvas is being allocated: the chrome
  // follows in the next loop step.
  canvas_.signal_layout_changed().connect([this] {
    const LifeToken alive = life_.token();
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive) return;
      applySettings();
      rebuildActionBars();
    });
  });
  // Member slots: they disconnect when the book goes.
  services_.settings.signal_changed().connect(sigc::mem_fun(*this, &PhotoBookView::applySettings));
  services_.actions.albums.signal_changed().connect(sigc::mem_fun(*this, &PhotoBookView::rebuildActionBars));
  // Settings come before the bars: the bars copy the ink of the tone set here and start shown or
  // hidden by controlsVisible_. The first read doesn't build bars itself.
  applySettings();
  rebuildActionBars();
  show_all();
}

PhotoBookView::~PhotoBookView() {
  // Revoked first, so callbacks still pending find a dead token. The tick callback holds a bare
  // `this` without a token and has to be removed by hand while canvas_ exists.
  life_.revoke();
  controlsTimer_.cancel();
  slideshowTimer_.cancel();
  if (tickId_ != 0) canvas_.remove_tick_callback(tickId_);
}

// ---- settings and layout ----

void PhotoBookView::applySettings() {
  // The preferences depend on the view's width, so this runs after layout changes as well as
  // settings changes. The previous set is kept so that timers restart just when their own setting
  // differs.
  const double width = state_.book().viewWidth();
  const GalleryPreferences next = services_.settings.albumPreferencesForWidth(width);
  const bool first = !preferencesRead_;
  const GalleryPreferences previous = preferences_;
  preferences_ = next;
  preferencesRead_ = true;
  // A hidden start counts on the first read alone; later reads must not hide controls the user has
  // brought up.
  if (first && next.mediaViewerOverlayStart == MediaViewerOverlayStart::hidden) setControlsVisible(false);
  BookCanvasLook look = canvas_.look();
  look.automaticLayout = next.photoBookLayoutMode == PhotoBookLayoutMode::automatic;
  look.darkTone = next.photoBookPageTone == PhotoBookPageTone::dark;
  look.insetFactor = insetFactorOf(next.photoBookPagePadding);
  // Has to be worked out before setLook replaces the look it is compared with.
  const bool toneChanged = look.darkTone != canvas_.look().darkTone;
  canvas_.setLook(look);
  if (!first && toneChanged) rebuildActionBars();
  if (first || previous.mediaViewerOverlayTimeout != next.mediaViewerOverlayTimeout) restartControlsTimer();
  // A running slideshow starts its wait again with the new interval instead of finishing the old
  // one.
  if (!first && previous.mediaViewerSlideshowInterval != next.mediaViewerSlideshowInterval && slideshowRunning_)
    scheduleNextSlideshowTick();
  updateTopBar();
}

// Puts the top bar across the full width at its natural height and centres each action bar on its
// page. For a page at x 400 and 300 wide, a bar 200 wide lands at x 450; one that wants 500 is cut
// to 300 and lands at 400.
bool PhotoBookView::onChildPosition(Gtk::Widget* widget, Gdk::Rectangle& rect) {
  const int width = overlay_.get_allocated_width();
  int minimum = 0, natural = 0;
  if (widget == &topFade_) {
    widget->get_preferred_height_for_width(width, minimum, natural);
    rect = Gdk::Rectangle(0, 0, width, natural);
    return true;
  }
  for (const PageBar& bar : bars_) {
    if (bar.fade.get() != widget) continue;
    const BookModel& book = state_.book();
    // A single page lies in leftRect; in a spread the bar's page index picks the side.
    const BookRect page =
        book.spreads() ? (bar.page == book.spreadLeftIndex() ? book.leftRect() : book.rightRect()) : book.leftRect();
    int minWidth = 0, naturalWidth = 0;
    widget->get_preferred_width(minWidth, naturalWidth);
    const int w = std::min<int>(naturalWidth, static_cast<int>(page.width));
    // Asked for after the width is settled, since a bar cut to its page may need a different
    // height.
    widget->get_preferred_height_for_width(w, minimum, natural);
    // Keeps the bar above the caption, its gap and the canvas's bottom inset.
    const double bottom = canvas_.insets().bottom + BookPagePainter::kCaptionHeight + BookPagePainter::kCaptionGap;
    rect = Gdk::Rectangle(static_cast<int>(page.x + (page.width - w) / 2),
                          static_cast<int>(book.viewHeight() - bottom - natural), w, natural);
    return true;
  }
  return false;
}

void PhotoBookView::updateTopBar() {
  MediaOverlayTopBarProps props;
  props.title = title_;
  // Counts photos, not listing entries: 10 entries with 7 images show 7.
  props.subtitle = catalogueOf(scope_).albumItemCount(static_cast<std::int64_t>(state_.pages().size()));
  props.horizontalPadding = 16;
  props.onBack = [this] { popWithCurrentItems(); };
  props.menu = &menuButton_;
  topBar_.update(std::move(props));
}

// ---- action bars ----

MediaItemActions PhotoBookView::actionsFor(const AlbumMediaItem& item) {
  // Ties an action's outcome back to the book. The callbacks may arrive after the book has gone,
  // so each one checks the token before it touches the view.
  MediaItemActions actions{.context = services_.actions, .item = item};
  const LifeToken alive = life_.token();
  actions.onNewFile = [this, alive] {
    // Just noted here; popWithItems passes the flag on together with the listing.
    if (alive) state_.wroteNewFile = true;
  };
  actions.onItemChanged = [this, alive](AlbumMediaItem changed) {
    if (alive) replaceItem(changed);
  };
  actions.onItemRemoved = [this, alive](AlbumMediaItem gone, std::string message) {
    if (alive) handleItemRemoved(gone, message);
  };
  actions.showMessage = [this, alive](std::string text) {
    if (alive) showMessage(text);
  };
  actions.beginHold = [this, alive] {
    if (alive) beginControlsHold();
  };
  actions.endHold = [this, alive] {
    if (alive) endControlsHold();
  };
  return actions;
}

// Reads the flags once, so a new favorite, cover or slideshow state shows after the next
// rebuildActionBars. The callbacks that act on the photo hold their own copy of it and don't
// depend on the listing staying as it is.
MediaOverlayActionBarProps PhotoBookView::barPropsFor(const AlbumMediaItem& item) {
  const MediaItemActions actions = actionsFor(item);
  const bool readOnly = services_.actions.albums.isReadOnlyAlbum(item.albumId);
  MediaOverlayActionBarProps props;
  props.flags.slideshowRunning = slideshowRunning_;
  props.flags.isFavorite = item.isFavorite;
  props.flags.canEdit = false;
  props.flags.canSetWallpaper = MediaItemActions::wallpaperAvailableFor(item);
  props.flags.canExport = MediaItemActions::exportAvailableFor(item);
  props.flags.showSlideshow = true;
  props.flags.showFavorite = true;
  props.flags.canTag = true;
  props.flags.showAlbumCover = true;
  // Both take the file out of its album, so a read-only album turns them off.
  props.flags.canMove = !readOnly;
  props.flags.canDelete = !readOnly;
  props.flags.isAlbumCover = actions.isAlbumCover();
  // The bar floats over the paper: its icons take the paper's ink.
  props.ink = canvas_.palette().ink;
  const LifeToken alive = life_.token();
  props.onShare = [this, alive, item] {
    if (alive) tasks_.start(shareItem(item), "Book share failed");
  };
  props.onToggleSlideshow = [this, alive] {
    if (alive) toggleSlideshow();
  };
  props.onMenuOpened = [this, alive] {
    if (alive) beginControlsHold();
  };
  props.onMenuCanceled = [this, alive] {
    if (alive) endControlsHold();
  };
  props.onOverflowSelected = [this, alive, item](MediaOverflowAction action) {
    if (!alive) return;
    // The menu's hold ends before the action runs. controlsHeld_ is a flag and not a count, so
    // ending it afterwards would also drop a hold taken by the action.
    endControlsHold();
    const MediaItemActions actions = actionsFor(item);
    switch (action) {
      case MediaOverflowAction::tags:
        actions.perform(MediaItemMenuAction::manageTags);
        break;
      case MediaOverflowAction::albumCover:
        actions.perform(MediaItemMenuAction::toggleAlbumCover);
        break;
      case MediaOverflowAction::copy:
        actions.perform(MediaItemMenuAction::copy);
        break;
      case MediaOverflowAction::move:
        actions.perform(MediaItemMenuAction::move);
        break;
      case MediaOverflowAction::exportMedia:
        actions.perform(MediaItemMenuAction::exportItem);
        break;
      case MediaOverflowAction::setAsWallpaper:
        actions.perform(MediaItemMenuAction::setAsWallpaper);
        break;
      case MediaOverflowAction::deleteMedia:
        actions.perform(MediaItemMenuAction::deleteItem);
        break;
      case MediaOverflowAction::edit:
        break;
    }
  };
  props.onShowInfo = [this, alive, item] {
    if (alive) actionsFor(item).perform(MediaItemMenuAction::showInfo);
  };
  props.onToggleFavorite = [this, alive, item] {
    if (alive) actionsFor(item).perform(MediaItemMenuAction::toggleFavorite);
  };
  return props;
}

void PhotoBookView::rebuildActionBars() {
  const BookModel& book = state_.book();
  std::vector<int> pages;
  if (book.spreads()) {
    // pageAt gives null outside the page range, so an empty side of a spread gets no bar.
    for (int page : {book.spreadLeftIndex(), book.spreadRightIndex()})
      if (state_.pageAt(page)) pages.push_back(page);
  } else if (state_.pageAt(book.pageIndex())) {
    pages.push_back(book.pageIndex());
  }
  // Keep a bar whose menu is open: closing it under the pointer would lose
  // the user's choice.
  for (PageBar& bar : bars_)
    if (bar.bar && bar.bar->menuOpen()) return;
  // The fades leave the overlay before clear() destroys them.
  for (PageBar& bar : bars_) overlay_.Gtk::Container::remove(*bar.fade);
  bars_.clear();
  for (int page : pages) {
    PageBar bar;
    bar.page = page;
    bar.bar = std::make_unique<MediaOverlayActionBar>(scope_, barPropsFor(*state_.pageAt(page)));
    // Starts in the current visibility, so a rebuild while the controls are hidden doesn't bring
    // them back. The fade wraps the bar widget on the heap, and moving the PageBar into bars_
    // leaves that widget where it is.
    bar.fade = std::make_unique<MediaOverlayFade>(*bar.bar, controlsVisible_);
    bar.fade->set_name(page == book.spreadLeftIndex() && book.spreads() ? "photo_book_left_bar"
                                                                        : "photo_book_right_bar");
    overlay_.add_overlay(*bar.fade);
    bar.fade->show_all();
    bars_.push_back(std::move(bar));
  }
}

// ---- controls ----

void PhotoBookView::setControlsVisible(bool visible) {
  // Leaves the hide timer alone; a caller that wants the controls to fade again calls
  // restartControlsTimer afterwards.
  controlsVisible_ = visible;
  topFade_.setShown(visible);
  for (PageBar& bar : bars_) bar.fade->setShown(visible);
}

void PhotoBookView::restartControlsTimer() {
  // Cancelled first so that one hide is pending at most. No new timer starts while the controls
  // are hidden or held, or when the setting has no timeout.
  controlsTimer_.cancel();
  if (!controlsVisible_ || controlsHeld_) return;
  const auto after = overlayTimeoutDuration(preferences_.mediaViewerOverlayTimeout);
  if (!after) return;
  const LifeToken alive = life_.token();
  controlsTimer_ = services_.actions.timers.once(*after, [this, alive] {
    if (alive) setControlsVisible(false);
  });
}

void PhotoBookView::toggleControls() {
  setControlsVisible(!controlsVisible_);
  // Comes after the switch, because it starts a timer for visible controls and just cancels the
  // old one for hidden ones.
  restartControlsTimer();
}

void PhotoBookView::beginControlsHold() {
  // The flag keeps restartControlsTimer from starting a new timer until the hold ends, even if the
  // settings change meanwhile.
  controlsHeld_ = true;
  controlsTimer_.cancel();
  if (!controlsVisible_) setControlsVisible(true);
}

void PhotoBookView::endControlsHold() {
  controlsHeld_ = false;
  // The full timeout runs again from here, not what was left of it before the hold.
  restartControlsTimer();
}

// ---- slideshow ----

void PhotoBookView::toggleSlideshow() {
  // On the last pages a start request changes nothing, as there is no page to turn to. The rebuild
  // at the end refreshes the bars' slideshow flag.
  if (slideshowRunning_) {
    stopSlideshow();
  } else if (state_.book().canTurnForward()) {
    slideshowRunning_ = true;
    scheduleNextSlideshowTick();
  }
  rebuildActionBars();
}

void PhotoBookView::scheduleNextSlideshowTick() {
  // Each timer fires once and starts one turn; onTurnEnded then asks for the next. The interval
  // therefore counts from the end of a turn, and the animation doesn't shorten the time a page is
  // shown.
  slideshowTimer_.cancel();
  if (!slideshowRunning_) return;
  // At the end of the book the slideshow stops itself, and the bars are rebuilt to show it.
  if (!state_.book().canTurnForward()) {
    stopSlideshow();
    rebuildActionBars();
    return;
  }
  const LifeToken alive = life_.token();
  slideshowTimer_ = services_.actions.timers.once(slideshowIntervalDuration(preferences_.mediaViewerSlideshowInterval),
                                                  [this, alive] {
                                                    if (!alive || !slideshowRunning_) return;
                                                    if (services_.noteActivity) services_.noteActivity();
                                                    startTurn(PageTurnDirection::forward);
                                                  });
}

void PhotoBookView::stopSlideshow() {
  // Doesn't touch the bars; toggleSlideshow and scheduleNextSlideshowTick rebuild them after this
  // call.
  slideshowTimer_.cancel();
  slideshowRunning_ = false;
}

// ---- turning ----

void PhotoBookView::startTurn(PageTurnDirection direction) {
  // The motion is told whether the book has a page in that direction and can refuse the turn, in
  // which case nothing is drawn or scheduled.
  if (!state_.motion().startTurn(direction, state_.book().canTurn(direction))) return;
  runSettle();
}

void PhotoBookView::stopTurn() {
  // Drops a turn without going through onTurnEnded: completeTurn isn't called, so the book stays
  // on its current pages.
  if (tickId_ != 0) canvas_.remove_tick_callback(tickId_);
  tickId_ = 0;
  state_.motion().stopTurn();
  canvas_.releaseFaces();
  canvas_.queue_draw();
}

void PhotoBookView::runSettle() {
  canvas_.queue_draw();
  if (!state_.motion().settling()) return;
  // -1 means that no frame has been seen yet; the first tick sets the start time.
  settleStart_ = -1;
  // Without animation, or with an unmapped canvas that would get no frames, the motion is advanced
  // by its whole settle time and the turn ends within this call.
  if (!animations::enabled() || !canvas_.get_mapped()) {
    if (auto end = state_.motion().advance(state_.motion().settleMillis())) onTurnEnded(*end);
    return;
  }
  // A callback already installed serves the new settle too: with settleStart_ back at -1, its next
  // frame starts the clock afresh.
  if (tickId_ != 0) return;
  tickId_ = canvas_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    if (!state_.motion().settling()) {
      tickId_ = 0;
      return false;
    }
    const gint64 now = clock->get_frame_time();
    if (settleStart_ < 0) settleStart_ = now;
    // Frame times are in microseconds and the motion wants milliseconds: a start at 5,000,000 and
    // a frame at 5,120,000 give 120.
    const auto end = state_.motion().advance((now - settleStart_) / 1000.0);
    canvas_.queue_draw();
    if (!end) return true;
    // Cleared before the end is handled, since returning false removes the callback and a later
    // stopTurn must not remove the same id again.
    tickId_ = 0;
    onTurnEnded(*end);
    return false;
  });
}

void PhotoBookView::onTurnEnded(const PageTurnEnd& end) {
  // A leaf that falls back ends its turn as well, but leaves the book where it is. The model has
  // to move before the bars are rebuilt, as they read its page indexes.
  if (end.completed) state_.book().completeTurn(end.direction);
  canvas_.releaseFaces();
  canvas_.queue_draw();
  rebuildActionBars();
  if (slideshowRunning_) {
    if (services_.noteActivity) services_.noteActivity();
    scheduleNextSlideshowTick();
  }
}

void PhotoBookView::handleDragStart(double y) {
  // Stops the frames but not the motion, unlike stopTurn: the motion itself is told of the drag
  // next.
  if (tickId_ != 0) canvas_.remove_tick_callback(tickId_);
  tickId_ = 0;
  stopSlideshow();
  // The height goes in as a fraction of the view, so y 300 in a view 600 high is 0.5; the page
  // width stays in pixels.
  state_.motion().dragStart(y / state_.book().viewHeight(), state_.book().pageWidth());
  if (controlsVisible_) restartControlsTimer();
}

void PhotoBookView::handleDragUpdate(double dx, double y) {
  // If the update moves on to another leaf, the serial changes and the faces held for the earlier
  // leaf are released before the redraw.
  const auto serial = state_.motion().leafSerial();
  state_.motion().dragUpdate(dx, y / state_.book().viewHeight(), state_.book().pageWidth(),
                             state_.book().canTurnForward(), state_.book().canTurnBackward());
  if (serial != state_.motion().leafSerial()) canvas_.releaseFaces();
  canvas_.queue_draw();
}

void PhotoBookView::handleDragEnd(double velocityX) {
  state_.motion().dragEnd(velocityX);
  // Plays out what the motion decided from the release velocity; if nothing is settling, it just
  // redraws.
  runSettle();
}

void PhotoBookView::onDragBegin(double, double y) {
  samples_.clear();
  lastDragX_ = 0;
  dragMoved_ = false;
  handleDragStart(y);
}

void PhotoBookView::onDragUpdate(double x, double y) {
  double startX = 0, startY = 0;
  drag_->get_start_point(startX, startY);
  // More than 4 pixels sideways makes the press a drag, and its release no longer toggles the
  // controls. Vertical movement doesn't count.
  if (std::abs(x) > 4) dragMoved_ = true;
  samples_.push_back(Sample{x, gtk_get_current_event_time()});
  while (samples_.size() > 2 && samples_.back().time - samples_.front().time > kVelocityWindowMs)
    samples_.erase(samples_.begin());
  // The gesture reports offsets from its start point. The motion takes steps in x, so offsets 10
  // and then 25 give 15, and a position in y, hence startY.
  handleDragUpdate(x - lastDragX_, startY + y);
  lastDragX_ = x;
}

void PhotoBookView::onDragEnd(double x, double y) {
  double startX = 0, startY = 0;
  drag_->get_start_point(startX, startY);
  double velocity = 0;
  const std::uint32_t now = gtk_get_current_event_time();
  // The release counts as a sample, so a pause before it kills the speed. With x 40 at 1000 ms,
  // 100 at 1080 ms and release at 100 at 1300 ms, the first sample is dropped and the velocity is
  // 0.
  samples_.push_back(Sample{x, now});
  while (samples_.size() > 2 && now - samples_.front().time > kVelocityWindowMs) samples_.erase(samples_.begin());
  if (samples_.size() >= 2) {
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    // Pixels per second: from 40 to 100 in 80 ms is 750. Samples with equal times leave it at 0,
    // which avoids a division by zero.
    if (last.time > first.time) velocity = (last.x - first.x) * 1000.0 / (last.time - first.time);
  }
  // Applies the last stretch of movement before the drag ends, so the leaf settles from where the
  // pointer let go.
  handleDragUpdate(x - lastDragX_, startY + y);
  lastDragX_ = x;
  handleDragEnd(velocity);
}

// ---- taps ----

void PhotoBookView::onReleased(int presses, double, double) {
  // The second release of a double click reports two presses and is ignored, so a double click
  // toggles the controls once, on its first release.
  if (presses == 1 && !dragMoved_) toggleControls();
}

void PhotoBookView::handleDoubleTap(double x) {
  const int page = state_.book().pageAt(x);
  const AlbumMediaItem* item = state_.pageAt(page);
  // The click may fall where there is no photo, such as an empty side of a spread.
  if (!item) return;
  const BookModel& book = state_.book();
  const BookRect rect =
      book.spreads() ? (page == book.spreadLeftIndex() ? book.leftRect() : book.rightRect()) : book.leftRect();
  openItemInViewer(*item, rect);
}

void PhotoBookView::openItemInViewer(const AlbumMediaItem& item, BookRect source) {
  // The slideshow and any moving leaf stop first, so the book rests under the viewer. The photo is
  // then looked up by id, because the viewer takes the whole listing and an index into that, not a
  // page index.
  stopSlideshow();
  stopTurn();
  const auto& items = state_.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != item.id) continue;
    tasks_.start(viewItem(i, source), "Book viewer failed");
    return;
  }
}

Task<void> PhotoBookView::viewItem(std::size_t index, BookRect source) {
  if (!services_.openViewer) co_return;
  // The page's rectangle in the window, where the viewer grows from.
  int windowX = 0;
  int windowY = 0;
  if (Gtk::Widget* top = canvas_.get_toplevel(); top != nullptr && top != &canvas_)
    canvas_.translate_coordinates(*top, 0, 0, windowX, windowY);
  source.x += windowX;
  source.y += windowY;
  std::optional<MediaViewerRouteResult> result = co_await services_.openViewer(title_, state_.items(), index, source);
  // The book may have closed while the viewer was open, and an empty result brings no listing to
  // take over.
  if (closed_ || !result) co_return;
  // Set but not cleared, so a file written earlier is still reported when the book closes.
  if (result->wroteNewFile()) state_.wroteNewFile = true;
  state_.setItems(result->items());
  // The viewer may have come back without a single photo; the book then closes with the listing it
  // was given, other media included.
  if (state_.pages().empty()) {
    popWithItems(result->items());
    co_return;
  }
  updateTopBar();
  rebuildActionBars();
  canvas_.queue_draw();
}

// Takes the item by value, so the coroutine keeps its own copy across the await.
Task<void> PhotoBookView::shareItem(AlbumMediaItem item) {
  beginControlsHold();
  std::exception_ptr error;
  bool shared = false;
  try {
    shared = co_await services_.share.share({item});
  } catch (...) {
    // Kept until the hold has ended and then thrown on, so the controls don't stay held after a
    // failed share. A share that returns false without an exception shows a message instead.
    error = std::current_exception();
  }
  if (!error && !shared) showMessage(catalogueOf(scope_).mediaShareFailedMessage());
  endControlsHold();
  if (error) std::rethrow_exception(error);
}

// ---- menu ----

std::vector<PhotoBookMenuAction> PhotoBookView::menuEntries() const {
  using A = PhotoBookMenuAction;
  // A spread shows two photos and the menu couldn't tell which is meant, so the entries for a
  // single photo are left out; each page's own bar offers them.
  if (state_.book().spreads()) return {A::lightPages, A::darkPages};
  return {A::showInfo, A::manageTags, A::setCoverImage, A::lightPages, A::darkPages};
}

void PhotoBookView::openMenu() {
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->set_name("photo-book-top-menu");
  panel->get_style_context()->add_class("media-overlay-menu");
  const AppLocalizations& text = catalogueOf(scope_);
  // Null when the book has no pages; the cover entry then reads as setting the cover.
  const AlbumMediaItem* current = state_.pageAt(state_.book().pageIndex());
  const bool isCover = current && actionsFor(*current).isAlbumCover();
  const LifeToken alive = life_.token();
  for (PhotoBookMenuAction action : menuEntries()) {
    std::string label;
    const char* name = "";
    switch (action) {
      case PhotoBookMenuAction::showInfo:
        label = text.showMediaInfoAction();
        name = "photo-book-menu-info";
        break;
      case PhotoBookMenuAction::manageTags:
        label = text.mediaTagsMenuLabel();
        name = "photo-book-menu-tags";
        break;
      case PhotoBookMenuAction::setCoverImage:
        label = isCover ? text.removeAlbumCoverAction() : text.setAlbumCoverAction();
        name = "photo-book-menu-cover";
        break;
      case PhotoBookMenuAction::lightPages:
        // The line parts the tone entries from the photo entries, which a spread doesn't have.
        if (!state_.book().spreads()) panel->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
        label = text.photoBookPageToneLight();
        name = "photo-book-menu-light";
        break;
      case PhotoBookMenuAction::darkPages:
        label = text.photoBookPageToneDark();
        name = "photo-book-menu-dark";
        break;
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name(name);
    button->set_relief(Gtk::RELIEF_NONE);
    auto* caption = Gtk::manage(new Gtk::Label(label));
    caption->set_xalign(0.0f);
    button->add(*caption);
    button->signal_clicked().connect([this, alive, action] {
      // Closing destroys this button and its slot: keep what is needed.
      PhotoBookView* self = this;
      const LifeToken still = alive;
      const PhotoBookMenuAction picked = action;
      if (!still) return;
      if (AppRoot* root = appRootAbove(*self)) root->menus().close();
      if (still) self->handleMenuSelection(picked);
    });
    panel->pack_start(*button, false, false);
  }
  panel->show_all();
  // Held before the menu opens and released by its close callback. If the menu fails to open, the
  // hold is ended right away.
  beginControlsHold();
  if (!openMenuAt(menuButton_, std::move(panel), 0, 0, 8, [this, alive] {
        if (alive) endControlsHold();
      }))
    endControlsHold();
}

void PhotoBookView::handleMenuSelection(PhotoBookMenuAction action) {
  // Looked up again at the time of the choice, as the listing or page may have changed since the
  // menu opened.
  const AlbumMediaItem* current = state_.pageAt(state_.book().pageIndex());
  switch (action) {
    case PhotoBookMenuAction::showInfo:
      if (current) actionsFor(*current).perform(MediaItemMenuAction::showInfo);
      break;
    case PhotoBookMenuAction::manageTags:
      if (current) actionsFor(*current).perform(MediaItemMenuAction::manageTags);
      break;
    case PhotoBookMenuAction::setCoverImage:
      if (current) actionsFor(*current).perform(MediaItemMenuAction::toggleAlbumCover);
      break;
    case PhotoBookMenuAction::lightPages:
    case PhotoBookMenuAction::darkPages: {
      const auto tone = action == PhotoBookMenuAction::darkPages ? PhotoBookPageTone::dark : PhotoBookPageTone::light;
      // Saved for the device class of the current width. Nothing is redrawn here: the tone reaches
      // the canvas through applySettings, which runs on the settings' change signal.
      spawn(services_.settings.setPhotoBookPageTone(deviceClassForWidth(state_.book().viewWidth()), tone),
            "Book page tone failed");
      break;
    }
  }
}

// ---- listing changes and closing ----

void PhotoBookView::replaceItem(const AlbumMediaItem& item) {
  // An id that is no longer in the listing changes nothing, so a late result for a removed photo
  // is dropped.
  if (!state_.replaceItem(item)) return;
  updateTopBar();
  rebuildActionBars();
  canvas_.queue_draw();
}

void PhotoBookView::handleItemRemoved(const AlbumMediaItem& item, const std::string& message) {
  stopSlideshow();
  std::vector<AlbumMediaItem> remaining;
  for (const AlbumMediaItem& entry : state_.items())
    if (entry.id != item.id) remaining.push_back(entry);
  // With the last photo gone the book closes, even if other media remain, and the message travels
  // with the close instead of being shown here.
  if (PhotoBookState::photoPages(remaining).empty()) {
    popWithItems(std::move(remaining), message);
    return;
  }
  // The turn is dropped before the pages change, so no leaf goes on moving over a listing with a
  // different page count.
  stopTurn();
  state_.setItems(std::move(remaining));
  updateTopBar();
  rebuildActionBars();
  canvas_.queue_draw();
  showMessage(message);
}

void PhotoBookView::showMessage(const std::string& text) {
  if (text.empty()) return;
  if (AppRoot* root = appRootAbove(*this))
    root->messages().showInstead(SnackBar{.text = text, .bottomMargin = viewerMessageBottomMargin(controlsVisible_)});
}

void PhotoBookView::popWithItems(std::vector<AlbumMediaItem> items, std::string message) {
  if (closed_) return;
  // Set before services_.close runs, so a second request, even one made during the close, returns
  // at once.
  closed_ = true;
  stopSlideshow();
  controlsTimer_.cancel();
  // Stays last: the close callback may take this page off the navigator, so no member is used
  // after it.
  if (services_.close)
    services_.close(MediaViewerRouteResult(std::move(items), state_.wroteNewFile), std::move(message));
}

void PhotoBookView::popWithCurrentItems() {
  popWithItems(state_.items());
}

bool PhotoBookView::on_key_press_event(GdkEventKey* event) {
  // Escape closes the book with its listing like the back button; other keys go on to the box's
  // own handling.
  if (event->keyval == GDK_KEY_Escape) {
    popWithCurrentItems();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

}  // namespace lumarex::ui
