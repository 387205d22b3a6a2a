/*
 * Builds the viewer page and the route that shows it. createMediaViewerRoute packs the page's
 * arguments into a RouteConfig; the navigator later calls its build function for the widget and
 * its transition function for the frames. Opening and closing share one remembered start
 * rectangle, and closing is left to the viewer itself.
 */
#include "ui/screens/viewer/media_viewer_view.hpp"

#include <stdexcept>

#include "screen_logic/viewer/media_viewer_transition.hpp"

namespace lumarex::ui {

namespace {

// Fixes the options that hold for a viewer inside the app; only title, items, start index and
// slideshow vary by caller.
MediaViewerContentOptions viewerOptions(std::string title, std::vector<AlbumMediaItem> items, int initialIndex,
                                        bool autoStartSlideshow) {
  MediaViewerContentOptions options;
  options.title = std::move(title);
  options.items = std::move(items);
  options.initialIndex = initialIndex;
  options.autoStartSlideshow = autoStartSlideshow;
  options.openedFromOutside = false;
  options.holdsOriginal = true;
  options.chromeLayout = MediaViewerChromeLayout::bar;
  return options;
}

}  // namespace

MediaViewerView::MediaViewerView(MediaViewerContentServices services, std::string title,
                                 std::vector<AlbumMediaItem> items, int initialIndex, bool autoStartSlideshow)
    : MediaViewerPageView("media-viewer-view", std::move(services),
                          viewerOptions(std::move(title), std::move(items), initialIndex, autoStartSlideshow)) {}

PageTransitionFrames mediaViewerTransitionFrames(std::optional<ViewerRect> sourceRect) {
  // Held through a shared pointer so that copies of the returned function share one start
  // rectangle.
  auto begin = std::make_shared<std::optional<ViewerRect>>();
  return [sourceRect, begin](double v, double width, double height) {
    const ViewerSize screen{width, height};
    // The window size is first known when a frame is asked for, so the rectangle is resolved here
    // and then kept. If the window is resized while the viewer is open, the frames use the new
    // screen size but the old start rectangle.
    if (!*begin) *begin = resolveBeginRect(screen, sourceRect);
    const MediaViewerTransitionFrame frame = mediaViewerTransitionFrame(v, **begin, screen);
    PageTransitionFrame out;
    out.scrimAlpha = frame.scrimAlpha;
    out.left = frame.window.left;
    out.top = frame.window.top;
    out.width = frame.window.width;
    out.height = frame.window.height;
    out.radius = frame.radius;
    return out;
  };
}

RouteConfig createMediaViewerRoute(MediaViewerContentServices services, std::string title, int startIndex,
                                   std::vector<AlbumMediaItem> items, bool autoStartSlideshow,
                                   std::optional<ViewerRect> sourceRect) {
  // Thrown when the route is created, before anything is pushed, so callers test for an empty list
  // first.
  if (items.empty()) throw std::invalid_argument("the viewer needs at least one item");
  RouteConfig config;
  config.kind = RouteKind::page;
  config.transition = kMediaViewerOpenDuration;
  config.reverseTransition = kMediaViewerCloseDuration;
  config.transitionKind = PageTransitionKind::custom;
  config.transitionFrames = mediaViewerTransitionFrames(sourceRect);
  // The shared pointer keeps the config's build function cheap to copy, without duplicating the
  // item list.
  auto arguments = std::make_shared<std::tuple<MediaViewerContentServices, std::string, std::vector<AlbumMediaItem>>>(
      std::move(services), std::move(title), std::move(items));
  // The arguments are copied out of the tuple and not moved, so a second call of build would still
  // find them whole.
  config.build = [arguments, startIndex, autoStartSlideshow](Route& route) -> std::unique_ptr<Gtk::Widget> {
    auto view = std::make_unique<MediaViewerView>(std::get<0>(*arguments), std::get<1>(*arguments),
                                                  std::get<2>(*arguments), startIndex, autoStartSlideshow);
    // The viewer pops itself: a back request never pops the route directly.
    route.setWillPop([] { return false; });
    return view;
  };
  return config;
}

}  // namespace lumarex::ui
