#pragma once

#include "services/external_media/external_media_open.hpp"
#include "ui/screens/viewer/media_viewer_page_view.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The viewer of one file opened from outside the library: a one-item
// MediaViewerContent that knows the file is not the library's. A lent copy
// (not the user's own file) is given back to the runner when the view goes.
class ExternalMediaViewerView : public MediaViewerPageView {
 public:
  static constexpr const char* kRouteName = "external-media-viewer";

  ExternalMediaViewerView(MediaViewerContentServices services, ExternalMediaOpen open);
  ~ExternalMediaViewerView() override;

  const ExternalMediaOpen& open() const { return open_; }

 private:
  ExternalMediaOpen open_;
};

// The page route "external-media-viewer" showing `open`, with no result.
RouteConfig createExternalMediaViewerRoute(MediaViewerContentServices services, ExternalMediaOpen open);

}  // namespace lumarex::ui
