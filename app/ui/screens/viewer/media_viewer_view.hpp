#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen_logic/viewer/zoom_geometry.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/features/viewer/media_viewer_route_result.hpp"
#include "ui/screens/viewer/media_viewer_page_view.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The viewer's page: one MediaViewerContent filling the window, in the bar
// layout, popping its own route with a MediaViewerRouteResult.
class MediaViewerView : public MediaViewerPageView {
 public:
  MediaViewerView(MediaViewerContentServices services, std::string title, std::vector<AlbumMediaItem> items,
                  int initialIndex, bool autoStartSlideshow);
};

// The viewer as a page route: it grows out of `sourceRect` (the clicked
// tile, window coordinates; a centred rectangle when none or empty) in
// 220 ms and shrinks back into the same rectangle in 360 ms. Push it and
// await its result: a MediaViewerRouteResult (read it with
// resultAs<MediaViewerRouteResult>), or nothing when the route was removed
// without one. `items` must not be empty.
RouteConfig createMediaViewerRoute(MediaViewerContentServices services, std::string title, int startIndex,
                                   std::vector<AlbumMediaItem> items, bool autoStartSlideshow = false,
                                   std::optional<ViewerRect> sourceRect = std::nullopt);

// The route's transition frames for a tile at `sourceRect`; the start
// rectangle is fixed at the first frame, so the close retraces the opening.
PageTransitionFrames mediaViewerTransitionFrames(std::optional<ViewerRect> sourceRect);

}  // namespace lumarex::ui
