/*
 * Drives one open media viewer: it holds the item list, builds a few pages around the current
 * item, lays the bars, buttons and captions over them, and closes with a result. Gestures, keys,
 * page callbacks and menu choices either move the pager, whose page signal then moves the list, or
 * go to timing_, which answers through the request methods near the end. Changes of state end in
 * rebuild(), which syncs pages first and chrome second. popWithItems() sets closed_, after which
 * most entry points return at once. Callbacks that may run late carry a token of life_ and test it
 * before touching the viewer.
 */
#include "ui/features/viewer/media_viewer_content.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "models/display_enumerations.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "screen_logic/viewer/video_player_pages.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/toolkit/ui_action.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr std::chrono::milliseconds kButtonPageDuration{220};
// Used for the arrow keys as well as for edge swipes on a zoomed picture, since showNextItem() and
// showPreviousItem() go through the same two handlers.
constexpr std::chrono::milliseconds kArrowPageDuration{300};

// Turns stored preferences into the timing's own settings. The switch has no default branch, so a
// new transition kind needs a case here, or the setting keeps the value it was constructed with.
MediaViewerTimingSettings timingSettingsOf(const GalleryPreferences& preferences) {
  MediaViewerTimingSettings settings;
  settings.overlayTimeout = overlayTimeoutDuration(preferences.mediaViewerOverlayTimeout);
  settings.overlayStartsHidden = preferences.mediaViewerOverlayStart == MediaViewerOverlayStart::hidden;
  settings.slideshowInterval = slideshowIntervalDuration(preferences.mediaViewerSlideshowInterval);
  switch (preferences.mediaViewerSlideshowTransition) {
    case MediaViewerSlideshowTransition::slide:
      settings.slideshowTransition = SlideshowTransitionKind::slide;
      break;
    case MediaViewerSlideshowTransition::fade:
      settings.slideshowTransition = SlideshowTransitionKind::fade;
      break;
    case MediaViewerSlideshowTransition::zoomIn:
      settings.slideshowTransition = SlideshowTransitionKind::zoomIn;
      break;
    case MediaViewerSlideshowTransition::zoomOut:
      settings.slideshowTransition = SlideshowTransitionKind::zoomOut;
      break;
  }
  settings.screenAwakeFor = screenAwakeDuration(preferences.mediaViewerScreenAwakeMode);
  settings.screenAwakeIndefinitely = preferences.mediaViewerScreenAwakeMode == MediaViewerScreenAwakeMode::indefinitely;
  return settings;
}

// Scales red, green and blue by 1 - amount and keeps the alpha bits as they are. With 0xFF804020
// and 0.5 the channels 128, 64 and 32 become 64, 32 and 16, which gives 0xFF402010. The clamp
// keeps a channel from leaving its eight bits and spilling into its neighbour.
std::uint32_t lerpTowardsBlack(std::uint32_t argb, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  auto channel = [&](int shift) {
    const double c = (argb >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(c * (1 - amount))) << shift;
  };
  return (argb & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

}  // namespace

// list_ is built from options_ and services_, and members are initialised in the order the class
// declares them, so both must stay declared before it. An item opened from outside gets no view
// counts; otherwise the host's own counts win over the shared ones. The body builds the chrome
// nearly empty, and the rebuild() at the end fills it.
MediaViewerContent::MediaViewerContent(MediaViewerContentServices services, MediaViewerContentOptions options)
    : services_(std::move(services)),
      options_(std::move(options)),
      list_(options_.items, options_.initialIndex,
            options_.openedFromOutside
                ? nullptr
                : (options_.viewCounts != nullptr ? options_.viewCounts : &services_.viewCounts)),
      timing_(services_.timers, *this) {
  set_name("media-viewer-content");
  set_app_paintable(true);
  set_can_focus(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  // From here on the items are read from list_, which also replaces and removes them.
  // options_.items stays empty and must not be read again.
  options_.items.clear();
  services_.actions.host = life_.token();

  // Pointers: watched before the layers see them, never taken from them.
  press_ = Gtk::GestureMultiPress::create(*this);
  // Button 0 makes the gesture report all buttons, which onPointerPressed() needs to tell the back
  // button from the others. The capture phase lets it see a press before the widgets inside do.
  press_->set_button(0);
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect(
      [this](int, double, double) { onPointerPressed(static_cast<int>(press_->get_current_button())); });
  // The back button is not counted on its press, yet its release arrives here too. With no other
  // button down the count would go from 0 to -1 without the lower bound.
  press_->signal_released().connect([this](int, double, double) { pointersDown_ = std::max(0, pointersDown_ - 1); });
  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  pinch_->signal_begin().connect([this](GdkEventSequence*) { lockPagerForPinch(); });
  // A pinch that began while the pager was scrolling took no lock, so there is nothing to undo for
  // it. Otherwise the rebuild gives the pager its scrolling back, unless the picture is now
  // zoomed.
  pinch_->signal_end().connect([this](GdkEventSequence*) {
    if (pagerLockedForPinch_) {
      pagerLockedForPinch_ = false;
      rebuild();
    }
  });

  LifeToken alive = life_.token();
  keys_ = std::make_unique<MediaKeyboardNavigation>(
      pager_,
      [this, alive] {
        if (alive) showPreviousItem();
      },
      [this, alive] {
        if (alive) showNextItem();
      });
  layers_.add(*keys_);
  // At the first item without a report: nothing else is built yet.
  pager_.jumpTo(list_.currentIndex());
  pager_.signal_page_changed().connect([this](int page) { handlePageChanged(page); });

  // Overlays stack in the order they are added: the transition has to come before the bars and
  // buttons so that it covers the pages but not the chrome. Pass-through lets presses reach the
  // page below it.
  layers_.add_overlay(transition_);
  layers_.set_overlay_pass_through(transition_, true);
  transitionController_ = std::make_unique<AnimationController>(transition_, kSlideshowTransitionDuration);
  transitionController_->signal_value().connect([this](double v) { transition_.setValue(v); });
  // A completion counts as the end of a transition only at the full value, so one reported below 1
  // does not clear the pictures.
  transitionController_->signal_completed().connect([this, alive] {
    if (alive && transitionController_->value() >= 1) slideshowTransitionEnded();
  });

  MediaViewerTopBarProps top;
  top.horizontalPadding = options_.horizontalPagePadding;
  top.onBack = [this] { popWithCurrentItems(); };
  top.onMenuOpened = [this] { timing_.beginControlsHold(true); };
  top.onMenuDismissed = [this] { timing_.endControlsHold(); };
  // Choosing an entry ends the hold that opening the menu began, before the action runs. An action
  // that needs the controls to stay asks for a hold of its own through beginHold in actionsFor().
  top.onSelected = [this](MediaViewerTopMenuAction action) {
    timing_.endControlsHold();
    onTopMenu(action);
  };
  topBar_ = std::make_unique<MediaViewerTopBar>(services_.scope, std::move(top));
  topFade_ = std::make_unique<MediaOverlayFade>(*topBar_);
  topFade_->set_valign(Gtk::ALIGN_START);
  layers_.add_overlay(*topFade_);
  topFade_->show();

  previous_ = std::make_unique<MediaViewerNavigationButton>(services_.scope, false);
  next_ = std::make_unique<MediaViewerNavigationButton>(services_.scope, true);
  previous_->signal_clicked().connect([this] {
    if (list_.currentIndex() > 0) pager_.animateTo(list_.currentIndex() - 1, kButtonPageDuration, curves::easeOutCubic);
  });
  next_->signal_clicked().connect([this] {
    if (list_.currentIndex() < list_.count() - 1)
      pager_.animateTo(list_.currentIndex() + 1, kButtonPageDuration, curves::easeOutCubic);
  });
  previousFade_ = std::make_unique<MediaOverlayFade>(*previous_);
  nextFade_ = std::make_unique<MediaOverlayFade>(*next_);
  // These two are left out of a show_all from above, because syncChrome() decides from the item
  // count and the width whether they are visible.
  for (auto* fade : {previousFade_.get(), nextFade_.get()}) {
    fade->set_valign(Gtk::ALIGN_CENTER);
    fade->set_no_show_all(true);
    layers_.add_overlay(*fade);
  }
  previousFade_->set_halign(Gtk::ALIGN_START);
  nextFade_->set_halign(Gtk::ALIGN_END);

  // Exactly one bottom layout is built, and later code tells which by whether actionBar_ is null.
  // bottomFade_ wraps either one. The pill takes the corner menu by reference, so the menu must
  // exist first.
  if (options_.chromeLayout == MediaViewerChromeLayout::bar) {
    MediaOverlayActionBarProps bar;
    actionBar_ = std::make_unique<MediaOverlayActionBar>(services_.scope, std::move(bar));
    bottomFade_ = std::make_unique<MediaOverlayFade>(*actionBar_);
    bottomFade_->set_halign(Gtk::ALIGN_CENTER);
  } else {
    cornerMenu_ = std::make_unique<MediaOverlayCornerMenu>(services_.scope, MediaOverlayCornerMenuProps{});
    pill_ = std::make_unique<MediaOverlayPositionPill>(services_.scope, list_.currentIndex() + 1, list_.count(),
                                                       *cornerMenu_);
    bottomFade_ = std::make_unique<MediaOverlayFade>(*pill_);
    bottomFade_->set_halign(Gtk::ALIGN_END);
  }
  bottomFade_->set_valign(Gtk::ALIGN_END);
  layers_.add_overlay(*bottomFade_);
  bottomFade_->show();

  add(layers_);
  layers_.show();
  keys_->show();
  pager_.show();

  // Held under this viewer's address and given back under the same address in the destructor, as
  // are the rotation and screen-awake holds.
  services_.holds.systemChrome.acquire(this);
  // The action bar is updated only when its flags or position text differ. The flags carry no
  // language, so forgetting what was shown makes the next sync write the bar's texts again.
  localeChanged_ = services_.scope.signal_changed().connect([this] {
    barShown_.reset();
    if (!closed_) syncChrome();
  });
  settingsChanged_ = services_.settings.signal_changed().connect([this] {
    readSettings();
    rebuild();
  });
  // Read before the first rebuild, which asks timing_ whether the controls show; the settings
  // include whether the overlay starts hidden.
  readSettings();
  rebuild();
  // Only noted here. The slideshow starts from on_map(), after a frame, when there is something on
  // screen to move.
  autoStartPending_ = options_.autoStartSlideshow;
}

// The token is revoked first, so callbacks still queued find the viewer gone while the rest is
// taken down. A viewer closed through popWithItems() has disposed of its timing already, so
// dispose() has to bear a second call here.
MediaViewerContent::~MediaViewerContent() {
  life_.revoke();
  settingsChanged_.disconnect();
  localeChanged_.disconnect();
  timing_.dispose();
  if (transitionController_) transitionController_->stop();
  services_.holds.screenAwake.release(this);
  services_.holds.rotation.release(this);
  services_.holds.systemChrome.release(this);
  if (topBar_) topBar_->closeMenu();
  if (actionBar_) actionBar_->closeMenu();
  cornerController_.close();
  // Pages leave the pager before they go.
  for (auto& [id, page] : pages_) pager_.take(*page);
  pages_.clear();
}

// A widget reports a width of 1 until its first allocation. The constructor already needs a width
// to choose preferences by, so 1280 stands in until on_size_allocate() brings the real one and
// reads the settings again.
double MediaViewerContent::width() const {
  const int w = get_allocated_width();
  return w > 1 ? w : 1280;
}

// Most settings follow the width, but the rotation mode follows the shorter side, so that turning
// the screen does not change it. At 1280 by 800 and at 800 by 1280 the rotation lookup uses 800
// both times, while the other lookup uses 1280 and then 800. Before a height is known the width
// serves for both.
void MediaViewerContent::readSettings() {
  const double w = width();
  const double shortest = std::min(w, get_allocated_height() > 1 ? static_cast<double>(get_allocated_height()) : w);
  const GalleryPreferences preferences = services_.settings.albumPreferencesForWidth(w);
  const auto rotation = services_.settings.albumPreferencesForWidth(shortest).mediaViewerRotationMode;
  services_.holds.rotation.applyFor(this, rotation);
  timing_.applySettings(timingSettingsOf(preferences));
}

std::uint32_t MediaViewerContent::backgroundColor() const {
  const std::uint32_t base = mediaViewerBackgroundColor(services_.settings.mediaViewerBackground());
  if (dismissProgress_ <= 0) return base;
  return lerpTowardsBlack(base, dismissProgress_ * kDismissDarkening);
}

// Only the colour channels are used, so the background is opaque whatever alpha it carries. It is
// painted before the base class draws the children over it.
bool MediaViewerContent::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const std::uint32_t c = backgroundColor();
  cr->set_source_rgb(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

void MediaViewerContent::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  // Only a change of width reads the settings again. That work waits for an idle step, because
  // rebuild() alters child widgets and would ask for a new layout in the middle of this one.
  // lastWidth_ is set at once, so further allocations at the same width queue nothing more.
  if (allocation.get_width() != lastWidth_) {
    lastWidth_ = allocation.get_width();
    // The device class follows the width: its settings apply now.
    LifeToken alive = life_.token();
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive || closed_) return;
      readSettings();
      rebuild();
    });
  }
}

void MediaViewerContent::on_map() {
  Gtk::EventBox::on_map();
  LifeToken alive = life_.token();
  // The arrows' widget takes the keyboard as it maps, but a page stack that
  // shows us in place of a page that held the keyboard then hands it on with
  // a forward step, which lands on the first button of the chrome. Once that
  // is over, the arrows get it back unless it went outside the viewer.
  postTo(nullptr, [this, alive] {
    if (alive && !closed_ && get_mapped()) takeKeyboard();
  });
  // syncPages() builds only the current page while firstFrameShown_ is false. Once a frame has
  // been drawn the flag turns, and the second sync adds the neighbours.
  if (!firstFrameShown_) {
    addPostFrameCallback(*this, [this, alive] {
      if (!alive || closed_ || firstFrameShown_) return;
      firstFrameShown_ = true;
      syncPages();
    });
  }
  if (!autoStartPending_) return;
  // Cleared before the callback is queued: if the viewer is unmapped and mapped again, a second
  // toggle would stop the slideshow that the first one started.
  autoStartPending_ = false;
  addPostFrameCallback(*this, [this, alive] {
    if (alive && !closed_) timing_.toggleSlideshow();
  });
}

// Takes the focus when nothing has it or when it sits inside the viewer, such as on a chrome
// button. Focus held elsewhere in the window is left alone.
void MediaViewerContent::takeKeyboard() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr) return;
  Gtk::Widget* focus = window->get_focus();
  if (focus == nullptr || focus->is_ancestor(*this)) keys_->grab_focus();
}

// Escape takes the same path as the mouse's back button. handleBack() returns true in each case,
// so the key goes no further.
bool MediaViewerContent::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) return handleBack();
  return Gtk::EventBox::on_key_press_event(event);
}

void MediaViewerContent::setHorizontalPagePadding(double padding) {
  if (padding == options_.horizontalPagePadding) return;
  options_.horizontalPagePadding = padding;
  if (!closed_) syncChrome();
}

bool MediaViewerContent::navigationButtonsShown() const {
  return list_.count() > 1 && get_allocated_width() >= kNavigationButtonsMinWidth;
}

// Pages are keyed by item id, not by index, so a page outlives the shift of indexes when another
// item is removed. The result is null for an item too far from the current one to have a page.
MediaViewerPage* MediaViewerContent::pageFor(const std::string& itemId) {
  auto it = pages_.find(itemId);
  return it == pages_.end() ? nullptr : it->second.get();
}

// Runs when a page is made and again on each sync, so a page gains or loses the current page's
// callbacks as the viewer moves. The index is not checked here and must lie within the list.
// Swipes past an edge stay unset at the first and last item, and pull-down and controls height are
// reported by the current page alone.
MediaViewerPageInputs MediaViewerContent::pageInputs(int index) {
  const AlbumMediaItem& item = list_.items()[static_cast<std::size_t>(index)];
  const bool current = index == list_.currentIndex();
  LifeToken alive = life_.token();
  MediaViewerPageInputs inputs;
  inputs.item = item;
  inputs.isCurrent = current;
  inputs.holdsPlayer = mayHoldVideoPlayer(index, list_.currentIndex(), videoPlayerNeighbour());
  inputs.controlsVisible = timing_.controlsVisible();
  inputs.carryPredictor = current ? &carryPredictor_ : nullptr;
  inputs.placeholder = &placeholder_;
  // Before the viewer is in its window (the page built for its route), the
  // navigator's window is the screen: the picture is decoded for it.
  Gtk::Widget* toplevel = get_toplevel();
  if (toplevel == nullptr || !toplevel->get_is_toplevel()) {
    Navigator* navigator = services_.actions.key.navigator();
    toplevel = navigator != nullptr ? navigator->root().get_toplevel() : nullptr;
  }
  if (toplevel != nullptr && toplevel->get_is_toplevel()) {
    inputs.screenWidth = std::max(1, toplevel->get_allocated_width());
    inputs.screenHeight = std::max(1, toplevel->get_allocated_height());
  }
  auto& cb = inputs.callbacks;
  cb.onTap = [this, alive] {
    if (alive && !closed_) timing_.mediaTap();
  };
  cb.onInteractionStart = [this, alive] {
    if (alive) timing_.mediaInteractionStart();
  };
  cb.onInteractionEnd = [this, alive] {
    if (alive) timing_.mediaInteractionEnd();
  };
  // Keeps the id and looks the index up when the zoom changes, since a removal in between may have
  // shifted it. handleZoomStateChanged() then drops reports from pages that are not current.
  cb.onZoomChanged = [this, alive, id = item.id](bool zoomed) {
    if (alive) handleZoomStateChanged(list_.indexOf(id), zoomed);
  };
  inputs.onControlsInteraction = [this, alive] {
    if (alive) timing_.controlsInteraction();
  };
  if (current) {
    if (index < list_.count() - 1) {
      cb.onZoomedEdgeSwipeNext = [this, alive] {
        if (alive) handleZoomedEdgeSwipeNext();
      };
    }
    if (index > 0) {
      cb.onZoomedEdgeSwipePrevious = [this, alive] {
        if (alive) handleZoomedEdgeSwipePrev();
      };
    }
    cb.onDismissProgress = [this, alive](double p) {
      if (alive) handleDismissProgress(p);
    };
    cb.onDismiss = [this, alive] {
      if (alive) popWithCurrentItems();
    };
    inputs.onControlsHeightChanged = [this, alive](double h) {
      if (alive) handleVideoControlsHeight(h);
    };
  }
  return inputs;
}

// Uses the same conditions for wrapping as syncPages() does for building the first page ahead, so
// a player is not promised to a page that is not there. The two must change together. The full
// qualification is needed because this method hides the free function of the same name.
std::optional<int> MediaViewerContent::videoPlayerNeighbour() const {
  const bool wraps = firstFrameShown_ && timing_.slideshowRunning() && list_.count() > 2;
  return lumarex::videoPlayerNeighbour(list_.currentIndex(), list_.count(), travel_, wraps);
}

// Brings pages_ in line with the current index and its neighbours. With ten items and index 4 it
// wants 3, 4 and 5; on a move to 5 it drops page 3, updates 4 and 5, and builds 6.
void MediaViewerContent::syncPages() {
  if (list_.count() == 0) return;
  const int current = list_.currentIndex();
  // Remembers the last direction of travel, 1 or -1, which helps choose the neighbour that may
  // hold a video player. The first sync has nothing to compare with and leaves it alone, as does a
  // sync at the same index.
  if (lastCurrent_ >= 0 && current != lastCurrent_) travel_ = current > lastCurrent_ ? 1 : -1;
  lastCurrent_ = current;
  std::vector<int> wanted;
  // Until the viewer's first frame only the current page is built: the
  // opening waits for nothing it does not show.
  for (int i = current - 1; i <= current + 1; ++i)
    if (i >= 0 && i < list_.count() && (i == current || firstFrameShown_)) wanted.push_back(i);
  // The slideshow wraps from the last item to the first: have it ready.
  if (firstFrameShown_ && timing_.slideshowRunning() && current == list_.count() - 1 && list_.count() > 2)
    wanted.push_back(0);

  std::map<std::string, int> keep;
  for (int i : wanted) keep[list_.items()[static_cast<std::size_t>(i)].id] = i;
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (keep.count(it->first) == 0) {
      // The pager lets go of the page before erase destroys it, in the same order as in the
      // destructor.
      pager_.take(*it->second);
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [id, index] : keep) {
    auto it = pages_.find(id);
    // A new page gets its caption here only. Pages that stay keep theirs: replaceItem() makes a
    // new one when the item changes, and syncCaptions() moves and fades it. Both kinds are placed
    // again, because a removal may have given the item another index.
    if (it == pages_.end()) {
      auto page = std::make_unique<MediaViewerPage>(services_.scope, services_.images,
                                                    services_.video ? &*services_.video : nullptr, pageInputs(index));
      page->setCaption(captionFor(list_.items()[static_cast<std::size_t>(index)]));
      it = pages_.emplace(id, std::move(page)).first;
    } else {
      it->second->update(pageInputs(index));
    }
    pager_.place(*it->second, index);
  }
}

// Joins title, kind, size and local modification time with middle dots. Types other than video are
// labelled as images, and an empty locale falls back to English. The present year is passed along
// for the date format. The chrome warm-up calls this too, so that its date patterns are ready
// before a viewer opens.
std::string mediaViewerSubtitle(LocaleScope& scope, const std::string& title, const AlbumMediaItem& item) {
  const AppLocalizations& text = catalogueOf(scope);
  const int year = localtime::toLocal(localtime::fromClock(std::chrono::system_clock::now())).year;
  const MediaDateContext dates =
      mediaDateContextFor(AppLocale::parse(scope.locale().empty() ? "en" : scope.locale()), year);
  std::string out = title;
  out += " · ";
  out += item.type == AlbumMediaType::video ? text.mediaVideoLabel() : text.mediaImageLabel();
  out += " · ";
  out += formatBytes(item.sizeBytes);
  out += " · ";
  out += formatMediaDateTime(dates, localtime::toLocal(item.modifiedAt));
  return out;
}

std::string MediaViewerContent::subtitle() const {
  return mediaViewerSubtitle(services_.scope, options_.title, list_.current());
}

// For an item opened from outside the host's holdsOriginal decides and no album is asked.
// Otherwise it depends on the album not being read-only.
bool MediaViewerContent::mayChangeTheFile() const {
  if (options_.openedFromOutside) return options_.holdsOriginal;
  return !services_.actions.albums.isReadOnlyAlbum(list_.current().albumId);
}

// An album that is not found, or one without a custom cover, gives false. The match is by file
// path, not by item id.
bool MediaViewerContent::isAlbumCover() const {
  const AlbumMediaItem& item = list_.current();
  const auto album = services_.actions.albums.albumById(item.albumId);
  return album && album->customCoverPath && *album->customCoverPath == item.path;
}

// Tags, wallpaper and album cover are filled in for the corner menu only; in the bar layout those
// entries sit in the top bar's menu. Editing is switched off in both, in step with the menu
// handlers that do nothing for it.
MediaOverlayFlags MediaViewerContent::overlayFlags(bool cornerMenu) const {
  const AlbumMediaItem& item = list_.current();
  const bool outside = options_.openedFromOutside;
  MediaOverlayFlags flags;
  flags.isFavorite = item.isFavorite;
  flags.slideshowRunning = timing_.slideshowRunning();
  flags.showFavorite = !outside;
  flags.showSlideshow = !outside;
  flags.canExport = MediaItemActions::exportAvailableFor(item);
  flags.canMove = mayChangeTheFile();
  flags.canDelete = mayChangeTheFile();
  flags.canEdit = false;
  if (cornerMenu) {
    flags.canTag = !outside;
    flags.canSetWallpaper = MediaItemActions::wallpaperAvailableFor(item);
    flags.showAlbumCover = item.type == AlbumMediaType::image && !outside;
    flags.isAlbumCover = isAlbumCover();
  }
  return flags;
}

void MediaViewerContent::syncChrome() {
  // bottomFade_ is the last part of the chrome to be built, so this lets a call during
  // construction return before it meets a null pointer. Past this point the list must hold an
  // item, which is why removing the last one closes the viewer instead of rebuilding it.
  if (!topBar_ || !bottomFade_) return;
  const AlbumMediaItem& item = list_.current();
  const bool shown = timing_.controlsVisible();
  // The pull-down dims the chrome apart from the timed fade: at a progress of 0.3 the bars are
  // drawn at 0.7 of their opacity, while setShown() goes on following the timing.
  const double chromeOpacity = 1 - std::clamp(dismissProgress_, 0.0, 1.0);

  MediaViewerTopBarProps top;
  top.title = item.fileName;
  top.subtitle = subtitle();
  top.horizontalPadding = options_.horizontalPagePadding;
  top.menu = {.isImage = item.type == AlbumMediaType::image,
              .mayChangeTheFile = mayChangeTheFile(),
              .wallpaperAvailable = MediaItemActions::wallpaperAvailableFor(item),
              .openedFromOutside = options_.openedFromOutside,
              .isAlbumCover = isAlbumCover()};
  top.onBack = [this] { popWithCurrentItems(); };
  top.onMenuOpened = [this] { timing_.beginControlsHold(true); };
  top.onMenuDismissed = [this] { timing_.endControlsHold(); };
  top.onSelected = [this](MediaViewerTopMenuAction action) {
    timing_.endControlsHold();
    onTopMenu(action);
  };
  topBar_->update(std::move(top));
  topBar_->set_opacity(chromeOpacity);
  topFade_->setShown(shown);

  const bool buttons = navigationButtonsShown();
  previous_->set_sensitive(list_.currentIndex() > 0);
  next_->set_sensitive(list_.currentIndex() < list_.count() - 1);
  for (auto* fade : {previousFade_.get(), nextFade_.get()}) {
    fade->set_visible(buttons);
    if (buttons) fade->show_all();
    fade->setShown(shown);
    fade->set_opacity(fade->opacity() * chromeOpacity);
  }

  const double bottomOffset = bottomOffsetFor(item);
  bottomFade_->set_margin_bottom(static_cast<int>(std::lround(bottomOffset)));
  if (actionBar_) {
    MediaOverlayActionBarProps bar;
    bar.flags = overlayFlags(false);
    const std::string position =
        catalogueOf(services_.scope).mediaViewerPosition(list_.currentIndex() + 1, list_.count());
    bar.onShare = [this] { shareCurrentItem(); };
    bar.onToggleSlideshow = [this] { timing_.toggleSlideshow(); };
    bar.onMenuOpened = [this] { timing_.beginControlsHold(true); };
    bar.onMenuCanceled = [this] { timing_.endControlsHold(); };
    bar.onOverflowSelected = [this](MediaOverflowAction action) {
      timing_.endControlsHold();
      onOverflow(action);
    };
    bar.onShowInfo = [this] { perform(MediaItemMenuAction::showInfo); };
    bar.onToggleFavorite = [this] { perform(MediaItemMenuAction::toggleFavorite); };
    bar.positionLabel = position;
    // The bar makes its buttons anew on each update: only for a change.
    if (!barShown_ || barShown_->first != bar.flags || barShown_->second != position) {
      // Noted before the move below empties the props. When the update is skipped the bar keeps
      // its earlier callbacks, which still work, since they capture only this and look up the
      // current item when they run.
      barShown_ = std::pair(bar.flags, position);
      actionBar_->update(std::move(bar));
    }
    actionBar_->set_opacity(chromeOpacity);
  } else {
    bottomFade_->set_margin_end(static_cast<int>(options_.horizontalPagePadding));
    MediaOverlayCornerMenuProps corner;
    corner.flags = overlayFlags(true);
    corner.controller = &cornerController_;
    corner.onOpen = [this] { timing_.beginControlsHold(true); };
    corner.onClose = [this] { timing_.endControlsHold(); };
    corner.onSelected = [this](MediaCornerMenuAction action) { onCornerMenu(action); };
    cornerMenu_->update(std::move(corner));
    pill_->update(list_.currentIndex() + 1, list_.count());
    pill_->set_opacity(chromeOpacity);
  }
  bottomFade_->setShown(shown);
  syncCaptions(chromeOpacity);
}

// A video's chrome rests 8 above its controls, so controls 56 high give 64, while a picture uses a
// fixed 12. The height is the one last reported by a current page and serves for all videos,
// neighbours included.
double MediaViewerContent::bottomOffsetFor(const AlbumMediaItem& item) const {
  return item.type == AlbumMediaType::video ? videoControlsHeight_ + 8 : 12;
}

// Returns null when the host supplies no builder or the builder makes no view for this item. A new
// caption takes the present visibility of the controls at once, so it appears or stays hidden
// without a fade.
std::unique_ptr<MediaViewerCaption> MediaViewerContent::captionFor(const AlbumMediaItem& item) {
  if (!options_.captionBuilder) return nullptr;
  auto view = options_.captionBuilder(services_.scope, item);
  if (!view) return nullptr;
  return std::make_unique<MediaViewerCaption>(std::move(view),
                                              MediaViewerCaptionPlacement{
                                                  .horizontalPagePadding = options_.horizontalPagePadding,
                                                  .chromeLayout = options_.chromeLayout,
                                                  .bottomOffset = bottomOffsetFor(item),
                                              },
                                              timing_.controlsVisible());
}

// Captions fade with the overlay; the one of the page being pulled down
// fades with it as well.
void MediaViewerContent::syncCaptions(double chromeOpacity) {
  if (!options_.captionBuilder) return;
  const std::string& current = list_.current().id;
  for (auto& [id, page] : pages_) {
    MediaViewerCaption* caption = page->caption();
    if (caption == nullptr) continue;
    caption->setPlacement({.horizontalPagePadding = options_.horizontalPagePadding,
                           .chromeLayout = options_.chromeLayout,
                           .bottomOffset = bottomOffsetFor(page->item())});
    caption->setShown(timing_.controlsVisible());
    // Turns the chrome's opacity back into progress: 0.7 gives 0.3, and the caption then draws at
    // 1 - 0.3 of its own fade. Neighbours get 0 and so stay clear of the pull-down.
    caption->setDismissProgress(id == current ? 1 - chromeOpacity : 0);
  }
}

// The common end of a change of state. Pages come before chrome, because syncChrome() finishes by
// going over the captions of the pages that exist now.
void MediaViewerContent::rebuild() {
  if (closed_) return;
  // A zoomed picture pans instead, and two fingers pinch.
  pager_.setScrollEnabled(!zoomed_ && !pagerLockedForPinch_);
  syncPages();
  syncChrome();
  queue_draw();
}

// showIndex() tells whether another item has come up. A report of the same index still rebuilds,
// but does not count as a page change for the timing.
void MediaViewerContent::handlePageChanged(int index) {
  if (closed_ || index < 0 || index >= list_.count()) return;
  const bool other = list_.showIndex(index);
  zoomed_ = false;
  if (other) timing_.pageChanged();
  rebuild();
}

void MediaViewerContent::handleZoomStateChanged(int index, bool zoomed) {
  if (index != list_.currentIndex() || zoomed == zoomed_) return;
  zoomed_ = zoomed;
  timing_.setZoomed(zoomed);
  rebuild();
}

// Steps smaller than 0.01 are skipped to spare a chrome sync for each tiny movement: after 0.30 a
// report of 0.305 is ignored and 0.32 is taken. The end values 0 and 1 pass however small the
// step, so a pull-down let go leaves no trace of dimming.
void MediaViewerContent::handleDismissProgress(double progress) {
  if (closed_) return;
  if (progress > 0 && progress < 1 && std::abs(progress - dismissProgress_) < 0.01) return;
  if (progress == dismissProgress_) return;
  dismissProgress_ = progress;
  syncChrome();
  queue_draw();
}

void MediaViewerContent::handleVideoControlsHeight(double height) {
  if (closed_ || std::abs(height - videoControlsHeight_) < 0.5) return;
  videoControlsHeight_ = height;
  syncChrome();
}

void MediaViewerContent::handleZoomedEdgeSwipeNext() {
  if (!pager_.hasClient() || list_.currentIndex() >= list_.count() - 1) return;
  pager_.animateTo(list_.currentIndex() + 1, kArrowPageDuration, curves::easeOutCubic);
}

void MediaViewerContent::handleZoomedEdgeSwipePrev() {
  if (!pager_.hasClient() || list_.currentIndex() <= 0) return;
  pager_.animateTo(list_.currentIndex() - 1, kArrowPageDuration, curves::easeOutCubic);
}

void MediaViewerContent::showNextItem() {
  // While the corner menu is open the arrow keys must not turn the page under it, as its entries
  // act on the current item.
  if (cornerController_.isOpen()) return;
  handleZoomedEdgeSwipeNext();
}

void MediaViewerContent::showPreviousItem() {
  if (cornerController_.isOpen()) return;
  handleZoomedEdgeSwipePrev();
}

void MediaViewerContent::onPointerPressed(int button) {
  if (closed_) return;
  // Button 8 is the back button of a mouse. It leaves before the count and the timing see it, so
  // going back is not taken for a press on the picture.
  if (button == 8) {
    handleBack();
    return;
  }
  ++pointersDown_;
  timing_.pointerDown();
}

// No lock is taken while pages are already moving, so a page turn under way is not cut off by a
// second finger.
void MediaViewerContent::lockPagerForPinch() {
  if (pagerLockedForPinch_ || pager_.scrolling()) return;
  pagerLockedForPinch_ = true;
  rebuild();
}

bool MediaViewerContent::closeCornerMenu() {
  if (!cornerController_.isOpen()) return false;
  cornerController_.close();
  return true;
}

// Closes one thing for each call: the corner menu, then the top menu, then the action bar's menu,
// and only with all of them shut the viewer itself. It also claims the event after closing, so a
// repeated Escape does not act on what lies behind.
bool MediaViewerContent::handleBack() {
  if (closed_) return true;
  if (closeCornerMenu()) return true;
  if (topBar_->menuOpen()) {
    topBar_->closeMenu();
    return true;
  }
  if (actionBar_ && actionBar_->menuOpen()) {
    actionBar_->closeMenu();
    return true;
  }
  popWithCurrentItems();
  return true;
}

// An item that is not in the list changes nothing. The caption has to be renewed here, since
// syncPages() updates a page that exists without making its caption again.
void MediaViewerContent::replaceItem(const AlbumMediaItem& item) {
  if (closed_ || !list_.replaceItem(item)) return;
  // The caption tells of the item as it is now.
  if (auto* page = pageFor(item.id); page != nullptr && options_.captionBuilder) page->setCaption(captionFor(item));
  rebuild();
}

void MediaViewerContent::removeItem(const AlbumMediaItem& item) {
  if (closed_) return;
  switch (list_.removeItem(item)) {
    case MediaViewerItemList::Removal::none:
      return;
    case MediaViewerItemList::Removal::lastItem:
      popWithItems({});
      return;
    case MediaViewerItemList::Removal::removed:
      break;
  }
  // The rebuild comes before the jump, so the remaining pages already stand at their new indexes
  // when the pager moves. The jump is repeated after a frame, when the pager has been laid out
  // with them.
  zoomed_ = false;
  rebuild();
  pager_.jumpTo(list_.currentIndex());
  LifeToken alive = life_.token();
  addPostFrameCallback(*this, [this, alive] {
    if (alive && !closed_ && pager_.hasClient()) pager_.jumpTo(list_.currentIndex());
  });
  timing_.restartControlsTimer();
}

void MediaViewerContent::handleItemRemoved(const AlbumMediaItem& item, const std::string& message) {
  if (closed_) return;
  // The slideshow stops before the list changes. With other items left the message appears in the
  // viewer; for the last one it goes along to popWithItems(), which shows it once the viewer has
  // been left.
  timing_.stopSlideshow();
  if (list_.count() > 1) {
    removeItem(item);
    showMessage(message);
  } else {
    popWithItems({}, message);
  }
}

void MediaViewerContent::showMessage(const std::string& text) {
  if (text.empty()) return;
  if (SnackBarHost* messages = services_.actions.key.messenger())
    messages->showInstead({.text = text, .bottomMargin = viewerMessageBottomMargin(timing_.controlsVisible())});
}

void MediaViewerContent::popWithCurrentItems() {
  popWithItems(list_.items());
}

// The single way out. closed_ is set first, so anything that the navigation calls back into
// returns early and the result is given once. The navigator key is copied because leaving the
// route may destroy this viewer, and the message is still to be shown after that; no member may be
// used from there on.
void MediaViewerContent::popWithItems(std::vector<AlbumMediaItem> items, const std::string& message) {
  if (closed_) return;
  closed_ = true;
  timing_.dispose();
  MediaViewerRouteResult result(std::move(items), wroteNewFile_);
  const NavigatorKey key = services_.actions.key;
  if (options_.onClosed) {
    options_.onClosed(result);
  } else if (Navigator* navigator = key.navigator()) {
    if (navigator->canPop()) {
      // Removes the viewer's own route where it can be found, so another route lying on top is not
      // popped in its place.
      if (Route* route = navigator->routeOf(*this)) {
        navigator->removeRoute(*route, result);
      } else {
        navigator->pop(result);
      }
    } else {
      // With nothing to go back to, the start page takes the viewer's place. A missing or empty
      // start route falls back to the root.
      const std::string start = services_.startRoute ? services_.startRoute() : std::string("/");
      if (auto config = navigator->routes().resolve(start.empty() ? "/" : start, {})) {
        (void)navigator->pushReplacement(std::move(*config), result);
      }
    }
  }
  if (!message.empty()) {
    if (SnackBarHost* messages = key.messenger()) messages->showInstead({.text = message});
  }
}

// Made anew for each action, with the item current at that moment, so an action that runs on keeps
// its item while the viewer moves to another page. The callbacks may come after the viewer is
// gone, and each tests the token. wroteNewFile_ reaches the host with the closing result.
MediaItemActions MediaViewerContent::actionsFor() {
  LifeToken alive = life_.token();
  MediaItemActions actions{.context = services_.actions, .item = list_.current()};
  actions.onNewFile = [this, alive] {
    if (alive) wroteNewFile_ = true;
  };
  actions.onItemChanged = [this, alive](AlbumMediaItem item) {
    if (alive) replaceItem(item);
  };
  actions.onItemRemoved = [this, alive](AlbumMediaItem item, std::string message) {
    if (alive) handleItemRemoved(item, message);
  };
  actions.showMessage = [this, alive](std::string text) {
    if (alive) showMessage(text);
  };
  actions.beginHold = [this, alive] {
    if (alive) timing_.beginControlsHold(true);
  };
  actions.endHold = [this, alive] {
    if (alive) timing_.endControlsHold();
  };
  actions.openedFromOutside = options_.openedFromOutside;
  return actions;
}

void MediaViewerContent::perform(MediaItemMenuAction action) {
  if (!closed_) actionsFor().perform(action);
}

void MediaViewerContent::runEdit(std::string name, CatalogueText fallback, Task<void> (MediaItemActions::*edit)()) {
  if (closed_) return;
  auto actions = std::make_shared<MediaItemActions>(actionsFor());
  // The lambda captures nothing on purpose: captures live in the lambda object, which is gone once
  // runEdit() returns, while the coroutine may still be suspended. Parameters are kept in the
  // coroutine's own frame, so the shared pointer holds the actions until the edit has finished.
  auto run = [](std::shared_ptr<MediaItemActions> held, Task<void> (MediaItemActions::*fn)()) -> Task<void> {
    co_await ((*held).*fn)();
  };
  runUiAction(services_.actions.key, std::move(name), (catalogueOf(services_.scope).*fallback)(),
              run(std::move(actions), edit));
}

// The three menu handlers map their own entries onto the shared item actions. Edits go through
// runEdit() instead, each with its own failure message.
void MediaViewerContent::onTopMenu(MediaViewerTopMenuAction action) {
  switch (action) {
    case MediaViewerTopMenuAction::showInfo:
      return perform(MediaItemMenuAction::showInfo);
    case MediaViewerTopMenuAction::rotateOrFlip:
      return runEdit("Rotate or flip", &AppLocalizations::mediaTransformFailedMessage, &MediaItemActions::rotateOrFlip);
    case MediaViewerTopMenuAction::crop:
      return runEdit("Crop", &AppLocalizations::mediaCropFailedMessage, &MediaItemActions::crop);
    case MediaViewerTopMenuAction::resize:
      return runEdit("Resize", &AppLocalizations::mediaResizeFailedMessage, &MediaItemActions::resize);
    case MediaViewerTopMenuAction::setAsWallpaper:
      return perform(MediaItemMenuAction::setAsWallpaper);
    case MediaViewerTopMenuAction::manageTags:
      return perform(MediaItemMenuAction::manageTags);
    case MediaViewerTopMenuAction::setCoverImage:
      return perform(MediaItemMenuAction::toggleAlbumCover);
  }
}

void MediaViewerContent::onOverflow(MediaOverflowAction action) {
  switch (action) {
    case MediaOverflowAction::tags:
      return perform(MediaItemMenuAction::manageTags);
    case MediaOverflowAction::albumCover:
      return perform(MediaItemMenuAction::toggleAlbumCover);
    case MediaOverflowAction::copy:
      return perform(MediaItemMenuAction::copy);
    case MediaOverflowAction::move:
      return perform(MediaItemMenuAction::move);
    case MediaOverflowAction::exportMedia:
      return perform(MediaItemMenuAction::exportItem);
    case MediaOverflowAction::setAsWallpaper:
      return perform(MediaItemMenuAction::setAsWallpaper);
    case MediaOverflowAction::deleteMedia:
      return perform(MediaItemMenuAction::deleteItem);
    // Listed to keep the switch complete; overlayFlags() sets canEdit to false.
    case MediaOverflowAction::edit:
      return;
  }
}

// Unlike the other two menus this one does not end the hold on a choice: the onClose callback set
// in syncChrome() does that.
void MediaViewerContent::onCornerMenu(MediaCornerMenuAction action) {
  switch (action) {
    case MediaCornerMenuAction::share:
      return shareCurrentItem();
    case MediaCornerMenuAction::favorite:
      return perform(MediaItemMenuAction::toggleFavorite);
    case MediaCornerMenuAction::slideshow:
      return timing_.toggleSlideshow();
    case MediaCornerMenuAction::info:
      return perform(MediaItemMenuAction::showInfo);
    case MediaCornerMenuAction::copy:
      return perform(MediaItemMenuAction::copy);
    case MediaCornerMenuAction::move:
      return perform(MediaItemMenuAction::move);
    case MediaCornerMenuAction::exportMedia:
      return perform(MediaItemMenuAction::exportItem);
    case MediaCornerMenuAction::setAsWallpaper:
      return perform(MediaItemMenuAction::setAsWallpaper);
    case MediaCornerMenuAction::tags:
      return perform(MediaItemMenuAction::manageTags);
    case MediaCornerMenuAction::albumCover:
      return perform(MediaItemMenuAction::toggleAlbumCover);
    case MediaCornerMenuAction::deleteMedia:
      return perform(MediaItemMenuAction::deleteItem);
    case MediaCornerMenuAction::edit:
      return;
  }
}

void MediaViewerContent::shareCurrentItem() {
  if (closed_) return;
  runUiAction(services_.actions.key, "Share", catalogueOf(services_.scope).mediaShareFailedMessage(),
              share(list_.current()));
}

// The item is taken by value because the coroutine may outlast its caller. An exception is kept
// until after the wait, so that the hold on the controls ends whether sharing worked or threw. If
// the viewer went away meanwhile, no member is touched and the outcome is dropped.
Task<void> MediaViewerContent::share(AlbumMediaItem item) {
  LifeToken alive = life_.token();
  timing_.beginControlsHold(true);
  bool shared = false;
  std::exception_ptr error;
  try {
    shared = co_await actionsService_.share({std::move(item)});
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  timing_.endControlsHold();
  // A failure is told once: by the action's own message when it threw.
  if (error) std::rethrow_exception(error);
  if (!shared) showMessage(catalogueOf(services_.scope).mediaShareFailedMessage());
}

// The timing's requests.

void MediaViewerContent::animatePagerTo(int index, std::chrono::milliseconds duration) {
  pager_.animateTo(index, duration, curves::easeInOutCubic);
}

void MediaViewerContent::jumpPagerTo(int index) {
  pager_.jumpTo(index);
}

// Draws both pages into pictures and animates those over the pager. The pictures must be taken
// before setCovered(true), after which the pages are no longer drawn. A page that is not built
// leaves its picture null. Spare surfaces are used where there are some.
void MediaViewerContent::runSlideshowTransition(std::chrono::milliseconds duration) {
  const auto& snapshot = timing_.snapshot();
  if (!snapshot) return;
  // The pictures of both pages: the incoming one is built ahead (a
  // neighbour, or the first item while the last shows).
  const auto& items = list_.items();
  Cairo::RefPtr<Cairo::Surface> outgoing, incoming;
  if (auto* page = pageFor(items[static_cast<std::size_t>(snapshot->outgoing)].id))
    outgoing = windowPictureOf(*page, transition_.takeSpare());
  if (auto* page = pageFor(items[static_cast<std::size_t>(snapshot->incoming)].id))
    incoming = windowPictureOf(*page, transition_.takeSpare());
  transitionItems_ = std::pair(items[static_cast<std::size_t>(snapshot->outgoing)].id,
                               items[static_cast<std::size_t>(snapshot->incoming)].id);
  transition_.setBackground(backgroundColor());
  transition_.start(std::move(outgoing), std::move(incoming), snapshot->transition);
  // The overlay is opaque over the pager: the pages need no drawing under it.
  pager_.setCovered(true);
  // Stopped and set back to 0 first, so that a run still under way neither carries on nor lends
  // its value to the new one.
  transitionController_->stop();
  transitionController_->setDuration(duration);
  transitionController_->setValue(0);
  transitionController_->forward();
}

// The pager is uncovered before the timing is told, because the timing may answer at once with a
// new request to the pager or the transition.
void MediaViewerContent::slideshowTransitionEnded() {
  transition_.clear();
  pager_.setCovered(false);
  transitionItems_.reset();
  timing_.slideshowTransitionCompleted();
}

void MediaViewerContent::holdSlideshowTransitionAt(double v) {
  if (!transition_.active()) return;
  transitionController_->stop();
  transitionController_->setValue(std::clamp(v, 0.0, 1.0));
}

// Jumps to the end and reports it as a transition that ran its course would, so the timing moves
// on.
void MediaViewerContent::finishSlideshowTransition() {
  if (!transition_.active()) return;
  transitionController_->stop();
  transitionController_->setValue(1);
  slideshowTransitionEnded();
}

// Gives the transition up without telling the timing that it completed, and takes the cover off
// the pager even when no transition was active.
void MediaViewerContent::stopSlideshowTransition() {
  transitionController_->stop();
  transitionController_->setValue(0);
  transition_.clear();
  pager_.setCovered(false);
  transitionItems_.reset();
}

void MediaViewerContent::showSlideshowUnavailable() {
  showMessage(catalogueOf(services_.scope).slideshowUnavailableMessage());
}

void MediaViewerContent::setScreenAwake(bool on) {
  services_.holds.screenAwake.setEnabledFor(this, on);
}

void MediaViewerContent::noteActivity() {
  if (services_.appLock != nullptr) services_.appLock->noteActivity();
}

// Whether the slideshow runs decides if the first page is kept ready behind the last, and the
// controls may have come or gone, so pages and chrome are both synced.
void MediaViewerContent::timingChanged() {
  if (closed_) return;
  if (timing_.slideshowRunning()) warmTransitionPictures();
  rebuild();
}

// The first fade's pictures made in an idle moment once the slideshow runs
// (its first tick is seconds away), so that its start draws into them as
// later fades do.
void MediaViewerContent::warmTransitionPictures() {
  if (transitionPicturesWarm_) return;
  // Set when the work is queued, not when it is done, so the timing's later changes queue it no
  // second time.
  transitionPicturesWarm_ = true;
  LifeToken alive = life_.token();
  Glib::signal_idle().connect_once(
      [this, alive] {
        if (!alive || closed_ || transition_.active()) return;
        // Two spares, one for the outgoing and one for the incoming page. None are added if a
        // transition has already begun, as it has made its own pictures by then.
        for (int i = 0; i < 2; ++i) transition_.addSpare(blankWindowPicture(pager_));
      },
      Glib::PRIORITY_LOW);
}

}  // namespace lumarex::ui
