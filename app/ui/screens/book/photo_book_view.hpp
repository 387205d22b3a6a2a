#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "models/gallery_preferences.hpp"
#include "screen_logic/book/book_photo_sources.hpp"
#include "ui/features/media_actions/media_action_context.hpp"
#include "ui/features/media_actions/media_actions_service.hpp"
#include "ui/features/media_actions/media_item_actions.hpp"
#include "ui/features/media_overlay/media_keyboard_navigation.hpp"
#include "ui/features/media_overlay/media_overlay_action_bar.hpp"
#include "ui/features/media_overlay/media_overlay_fade.hpp"
#include "ui/features/media_overlay/media_overlay_top_bar.hpp"
#include "ui/features/viewer/media_viewer_route_result.hpp"
#include "ui/screens/book/book_canvas.hpp"
#include "ui/screens/book/photo_book_state.hpp"
#include "ui/widgets/pointer_back_listener.hpp"

namespace lumarex {
class SettingsProvider;
}

namespace lumarex::ui {

class DecodedImageCache;

// The menu of the book's top bar, in menu order.
enum class PhotoBookMenuAction { showInfo, manageTags, setCoverImage, lightPages, darkPages };

// What the book reads and calls beyond its listing.
struct PhotoBookServices {
  // Its `host` is replaced by the book's own.
  MediaActionContext actions;
  SettingsProvider& settings;
  DecodedImageCache& images;
  // The thumbnail cache's displayable file for a media path.
  BookPhotoSources::DisplayPath displayPath;
  MediaActionsService share;
  // Tells the app lock of activity (the slideshow's turns); may be empty.
  std::function<void()> noteActivity;
  // Opens the viewer titled `title` on the whole listing at `index`, growing
  // out of `source` (window coordinates); answers the viewer's result, or
  // none when it closed without one.
  std::function<Task<std::optional<MediaViewerRouteResult>>(std::string title, std::vector<AlbumMediaItem> items,
                                                            std::size_t index, BookRect source)>
      openViewer;
  // Closes the book with its result, then shows `message` when not empty.
  std::function<void(MediaViewerRouteResult result, std::string message)> close;
};

// The photo book: the listing's pictures as pages or spreads, turned by
// dragging, by the arrow keys or by the slideshow, with the viewer's chrome
// over it (top bar and one action bar per page) that hides after a while.
class PhotoBookView : public Gtk::Box {
 public:
  PhotoBookView(LocaleScope& scope, PhotoBookServices services, std::string title, std::vector<AlbumMediaItem> items);
  ~PhotoBookView() override;

  PhotoBookState& state() { return state_; }
  BookCanvas& canvas() { return canvas_; }
  bool controlsVisible() const { return controlsVisible_; }
  bool slideshowRunning() const { return slideshowRunning_; }
  LifeToken lifeToken() const { return life_.token(); }

  // The book's operations; the input handlers call these.
  void startTurn(PageTurnDirection direction);
  void stopTurn();
  void toggleControls();
  void beginControlsHold();
  void endControlsHold();
  void toggleSlideshow();
  void stopSlideshow();
  void handleDoubleTap(double x);
  void handleMenuSelection(PhotoBookMenuAction action);
  std::vector<PhotoBookMenuAction> menuEntries() const;
  void handleItemRemoved(const AlbumMediaItem& item, const std::string& message);
  void replaceItem(const AlbumMediaItem& item);
  void popWithCurrentItems();

  // Drag handlers, in logical pixels of the book.
  void handleDragStart(double y);
  void handleDragUpdate(double dx, double y);
  void handleDragEnd(double velocityX);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void applySettings();
  void updateTopBar();
  void rebuildActionBars();
  MediaOverlayActionBarProps barPropsFor(const AlbumMediaItem& item);
  MediaItemActions actionsFor(const AlbumMediaItem& item);
  void restartControlsTimer();
  void setControlsVisible(bool visible);
  void scheduleNextSlideshowTick();
  void onTurnEnded(const PageTurnEnd& end);
  void runSettle();
  void openMenu();
  void openItemInViewer(const AlbumMediaItem& item, BookRect source);
  Task<void> viewItem(std::size_t index, BookRect source);
  Task<void> shareItem(AlbumMediaItem item);
  void popWithItems(std::vector<AlbumMediaItem> items, std::string message = {});
  void showMessage(const std::string& text);
  bool onChildPosition(Gtk::Widget* widget, Gdk::Rectangle& rect);
  void onReleased(int presses, double x, double y);
  void onDragBegin(double x, double y);
  void onDragUpdate(double x, double y);
  void onDragEnd(double x, double y);

  LocaleScope& scope_;
  PhotoBookServices services_;
  std::string title_;
  PhotoBookState state_;
  BookPhotoSources sources_;
  GalleryPreferences preferences_;
  bool preferencesRead_ = false;

  Gtk::Overlay overlay_;
  BookCanvas canvas_;
  PointerBackListener back_;
  MediaKeyboardNavigation keys_;
  Gtk::Button menuButton_;
  MediaOverlayTopBar topBar_;
  MediaOverlayFade topFade_;
  struct PageBar {
    int page = -1;
    std::unique_ptr<MediaOverlayActionBar> bar;
    std::unique_ptr<MediaOverlayFade> fade;
  };
  std::vector<PageBar> bars_;

  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  struct Sample {
    double x = 0;
    std::uint32_t time = 0;
  };
  std::vector<Sample> samples_;
  double lastDragX_ = 0;
  bool dragMoved_ = false;

  bool controlsVisible_ = true;
  bool controlsHeld_ = false;
  bool slideshowRunning_ = false;
  Timer controlsTimer_;
  Timer slideshowTimer_;
  guint tickId_ = 0;
  gint64 settleStart_ = -1;
  bool closed_ = false;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
