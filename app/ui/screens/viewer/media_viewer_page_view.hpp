#pragma once

#include <gtkmm/eventbox.h>

#include <memory>

#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// A page holding one MediaViewerContent that fills the window: the pages'
// padding follows the window's width (24 from 900 pixels, else 16), and
// back requests while the page is the top route go to the viewer (an open
// menu first).
class MediaViewerPageView : public Gtk::EventBox {
 public:
  MediaViewerPageView(const char* name, MediaViewerContentServices services, MediaViewerContentOptions options);
  ~MediaViewerPageView() override;

  MediaViewerContent& content() { return *content_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void on_unmap() override;

 private:
  NavigatorKey key_;
  std::unique_ptr<MediaViewerContent> content_;
  BackInterceptor back_;
};

}  // namespace lumarex::ui
