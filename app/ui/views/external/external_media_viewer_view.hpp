#pragma once

#include <gtkmm/eventbox.h>

#include <memory>

#include "services/external_media/external_media_open.hpp"
#include "ui/components/viewer/media_viewer_content.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The viewer of one file opened from outside the library: a one-item
// MediaViewerContent that knows the file is not the library's. A lent copy
// (not the user's own file) is given back to the runner when the view goes.
class ExternalMediaViewerView : public Gtk::EventBox {
 public:
  static constexpr const char* kRouteName = "external-media-viewer";

  ExternalMediaViewerView(MediaViewerContentServices services, ExternalMediaOpen open);
  ~ExternalMediaViewerView() override;

  const ExternalMediaOpen& open() const { return open_; }
  MediaViewerContent& content() { return *content_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void on_unmap() override;

 private:
  ExternalMediaOpen open_;
  NavigatorKey key_;
  std::unique_ptr<MediaViewerContent> content_;
  BackInterceptor back_;
};

// The page route "external-media-viewer" showing `open`, with no result.
RouteConfig createExternalMediaViewerRoute(MediaViewerContentServices services, ExternalMediaOpen open);

}  // namespace lumarex::ui
