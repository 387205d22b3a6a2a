#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/timers.hpp"
#include "models/album_media_item.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "screen_logic/viewer/media_viewer_timing.hpp"
#include "services/viewer/media_viewer_holds.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/features/media_actions/media_actions_service.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"
#include "ui/features/media_overlay/media_keyboard_navigation.hpp"
#include "ui/features/media_overlay/media_overlay_action_bar.hpp"
#include "ui/features/media_overlay/media_overlay_corner_menu.hpp"
#include "ui/features/media_overlay/media_overlay_entries.hpp"
#include "ui/features/media_overlay/media_overlay_fade.hpp"
#include "ui/features/viewer/media_viewer_caption.hpp"
#include "ui/features/viewer/media_viewer_item_list.hpp"
#include "ui/features/viewer/media_viewer_navigation_button.hpp"
#include "ui/features/viewer/media_viewer_page.hpp"
#include "ui/features/viewer/media_viewer_pager.hpp"
#include "ui/features/viewer/media_viewer_placeholder_painting.hpp"
#include "ui/features/viewer/media_viewer_route_result.hpp"
#include "ui/features/viewer/media_viewer_top_bar.hpp"
#include "ui/features/viewer/slideshow_transition_overlay.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex {
class SettingsProvider;
}

namespace lumarex::ui {

// What the viewer uses of the app, given by its host.
struct MediaViewerContentServices {
  LocaleScope& scope;
  SettingsProvider& settings;
  Timers& timers;
  LocalImageViewServices images;
  MediaViewerHolds& holds;
  // Where views are counted when the options give no sink.
  MediaViewCountSink& viewCounts;
  // The per-item actions' dialogs, library and services; its `host` is
  // replaced by the viewer's own.
  MediaActionContext actions;
  // Video pages; without them a video shows the failure view.
  std::optional<AlbumVideoServices> video;
  AppLockAccess* appLock = nullptr;
  // The route that replaces the viewer when it is the only route: the
  // start route for the sign-in state and settings; "/" when not given.
  std::function<std::string()> startRoute;
};

// The options of one viewer.
struct MediaViewerContentOptions {
  // The first part of the top bar's subtitle (the album's title).
  std::string title;
  // At least one item.
  std::vector<AlbumMediaItem> items;
  // Clamped into the list; an index outside it counts no view.
  int initialIndex = 0;
  // Of the top bar, the corner chrome and the caption: 24 from a 900-pixel
  // window, else 16.
  double horizontalPagePadding = 24;
  bool autoStartSlideshow = false;
  // The single item is a file handed in from outside the library: never
  // counted, fewer actions.
  bool openedFromOutside = false;
  // For a file from outside: it is the user's own, which the app may change.
  bool holdsOriginal = false;
  // Where views are counted; the services' sink when none.
  MediaViewCountSink* viewCounts = nullptr;
  // When given, closing calls it instead of popping the hosting route.
  std::function<void(MediaViewerRouteResult)> onClosed;
  // When given, every page shows its item's caption at the bottom.
  MediaViewerCaptionBuilder captionBuilder;
  MediaViewerChromeLayout chromeLayout = MediaViewerChromeLayout::bar;
};

// The second line of the viewer's top bar: `title` (the album's), the kind
// of the item, its size and its date in the scope's language.
std::string mediaViewerSubtitle(LocaleScope& scope, const std::string& title, const AlbumMediaItem& item);

// The full-screen viewer of a list of media items: a pager over the items
// (the current page and, from the first frame on, its two neighbours built,
// keyed by item id, their pictures decoded ahead; of the video pages only
// the current one and the neighbour ahead hold a player), the overlay
// chrome, arrow-key paging, the per-item actions and the slideshow. It keeps its own copy of the list, applies what
// the actions report, and hands the list back as a MediaViewerRouteResult
// when it closes: to `onClosed`, else as the pop value of its route.
//
// Escape and the mouse's back button are its back request: an open menu
// closes first, else the viewer closes.
class MediaViewerContent : public Gtk::EventBox, private MediaViewerTimingHost {
 public:
  static constexpr int kNavigationButtonsMinWidth = 900;
  static constexpr double kDismissDarkening = 0.45;

  MediaViewerContent(MediaViewerContentServices services, MediaViewerContentOptions options);
  ~MediaViewerContent() override;

  // The list edits the actions report.
  void replaceItem(const AlbumMediaItem& item);
  void removeItem(const AlbumMediaItem& item);
  void handleItemRemoved(const AlbumMediaItem& item, const std::string& message);
  void showMessage(const std::string& text);

  void showNextItem();
  void showPreviousItem();
  void toggleSlideshow() { timing_.toggleSlideshow(); }
  // Holds a running fade or zoom of the slideshow at `v` until
  // finishSlideshowTransition (a look at one frame).
  void holdSlideshowTransitionAt(double v);
  void finishSlideshowTransition();
  // The hosts pass 24 from a 900-pixel window, else 16.
  void setHorizontalPagePadding(double padding);
  // Closes with the list as it is now.
  void popWithCurrentItems();
  void popWithItems(std::vector<AlbumMediaItem> items, const std::string& message = {});
  // A back request: closes an open menu, else the viewer. Always handled.
  bool handleBack();
  bool closeCornerMenu();

  const std::vector<AlbumMediaItem>& items() const { return list_.items(); }
  int currentIndex() const override { return list_.currentIndex(); }
  int itemCount() const override { return list_.count(); }
  const AlbumMediaItem& currentItem() const { return list_.current(); }
  bool wroteNewFile() const { return wroteNewFile_; }
  const MediaViewerTiming& timing() const { return timing_; }
  bool zoomed() const { return zoomed_; }
  double dismissProgress() const { return dismissProgress_; }
  bool closed() const { return closed_; }
  MediaViewerPager& pager() { return pager_; }
  const SlideshowTransitionOverlay& transitionOverlay() const { return transition_; }
  // The page built for the item, if any.
  MediaViewerPage* pageFor(const std::string& itemId);
  // The background drawn now (ARGB).
  std::uint32_t backgroundColor() const;
  bool navigationButtonsShown() const;
  MediaViewerTopBar& topBar() { return *topBar_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  // MediaViewerTimingHost
  bool pagerHasClient() const override { return pager_.hasClient(); }
  void animatePagerTo(int index, std::chrono::milliseconds duration) override;
  void jumpPagerTo(int index) override;
  void runSlideshowTransition(std::chrono::milliseconds duration) override;
  void stopSlideshowTransition() override;
  void showSlideshowUnavailable() override;
  void setScreenAwake(bool on) override;
  void noteActivity() override;
  void timingChanged() override;
  void slideshowTransitionEnded();
  void warmTransitionPictures();
  // Puts the keyboard on the arrows unless a widget outside the viewer has it.
  void takeKeyboard();

  void readSettings();
  void rebuild();
  void syncPages();
  void syncChrome();
  void syncCaptions(double chromeOpacity);
  std::unique_ptr<MediaViewerCaption> captionFor(const AlbumMediaItem& item);
  double bottomOffsetFor(const AlbumMediaItem& item) const;
  MediaViewerPageInputs pageInputs(int index);
  // The page besides the current one whose video may hold a player.
  std::optional<int> videoPlayerNeighbour() const;
  void handlePageChanged(int index);
  void handleZoomStateChanged(int index, bool zoomed);
  void handleDismissProgress(double progress);
  void handleVideoControlsHeight(double height);
  void handleZoomedEdgeSwipeNext();
  void handleZoomedEdgeSwipePrev();
  void onPointerPressed(int button);
  void lockPagerForPinch();
  bool mayChangeTheFile() const;
  bool isAlbumCover() const;
  MediaOverlayFlags overlayFlags(bool cornerMenu) const;
  MediaItemActions actionsFor();
  // Runs the action on the current item as a user action: whatever escapes
  // it ends as one message, never in a callback of the main loop.
  void perform(MediaItemMenuAction action);
  void runEdit(std::string name, CatalogueText fallback, Task<void> (MediaItemActions::*edit)());
  void shareCurrentItem();
  Task<void> share(AlbumMediaItem item);
  void onTopMenu(MediaViewerTopMenuAction action);
  void onOverflow(MediaOverflowAction action);
  void onCornerMenu(MediaCornerMenuAction action);
  std::string subtitle() const;
  double width() const;

  MediaViewerContentServices services_;
  MediaViewerContentOptions options_;
  MediaViewerItemList list_;
  MediaViewerTiming timing_;
  LifeGuard life_;
  MediaActionsService actionsService_;
  ZoomCarryPredictor carryPredictor_;
  // Before the pages, which draw with it.
  MediaViewerPlaceholderPainting placeholder_;

  bool wroteNewFile_ = false;
  bool zoomed_ = false;
  bool pagerLockedForPinch_ = false;
  int pointersDown_ = 0;
  double dismissProgress_ = 0;
  double videoControlsHeight_ = 0;
  bool closed_ = false;
  bool systemChromeHeld_ = false;
  bool autoStartPending_ = false;
  // The neighbour pages are built once the first frame has been shown.
  bool firstFrameShown_ = false;
  // The current index at the last page sync, and the way the viewer moved
  // to it (+1 towards later items, -1 towards earlier ones).
  int lastCurrent_ = -1;
  int travel_ = 1;
  // Whether the first fade's pictures have been made ahead.
  bool transitionPicturesWarm_ = false;
  // Items of the running fade or zoom, by id.
  std::optional<std::pair<std::string, std::string>> transitionItems_;

  Gtk::Overlay layers_;
  MediaViewerPager pager_;
  std::unique_ptr<MediaKeyboardNavigation> keys_;
  std::map<std::string, std::unique_ptr<MediaViewerPage>> pages_;
  SlideshowTransitionOverlay transition_;
  std::unique_ptr<AnimationController> transitionController_;

  std::unique_ptr<MediaViewerTopBar> topBar_;
  std::unique_ptr<MediaOverlayFade> topFade_;
  std::unique_ptr<MediaViewerNavigationButton> previous_;
  std::unique_ptr<MediaViewerNavigationButton> next_;
  std::unique_ptr<MediaOverlayFade> previousFade_;
  std::unique_ptr<MediaOverlayFade> nextFade_;
  std::unique_ptr<MediaOverlayActionBar> actionBar_;
  MediaOverlayMenuController cornerController_;
  std::unique_ptr<MediaOverlayCornerMenu> cornerMenu_;
  std::unique_ptr<MediaOverlayPositionPill> pill_;
  std::unique_ptr<MediaOverlayFade> bottomFade_;

  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  sigc::connection settingsChanged_;
  int lastWidth_ = 0;
  // What the action bar shows; it is rebuilt only when this changes.
  std::optional<std::pair<MediaOverlayFlags, std::string>> barShown_;
  sigc::connection localeChanged_;
};

}  // namespace lumarex::ui
