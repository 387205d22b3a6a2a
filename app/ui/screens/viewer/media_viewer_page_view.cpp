/*
 * Hosts one viewer content widget and ties it to the window and the navigator: allocation sets its
 * padding, and a back interceptor exists only between map and unmap.
 */
#include "ui/screens/viewer/media_viewer_page_view.hpp"

namespace lumarex::ui {

namespace {
constexpr int kWideWindow = 900;
}

// `key_` is copied in the initializer list, before the body moves `services` into the content.
MediaViewerPageView::MediaViewerPageView(const char* name, MediaViewerContentServices services,
                                         MediaViewerContentOptions options)
    : key_(services.actions.key) {
  set_name(name);
  set_visible_window(false);
  content_ = std::make_unique<MediaViewerContent>(std::move(services), std::move(options));
  add(*content_);
  content_->show();
}

MediaViewerPageView::~MediaViewerPageView() {
  back_.reset();
}

void MediaViewerPageView::on_size_allocate(Gtk::Allocation& allocation) {
  // Set before the base class allocates the child, so this layout pass can use it: 899 pixels
  // gives 16, 900 gives 24.
  content_->setHorizontalPagePadding(allocation.get_width() >= kWideWindow ? 24 : 16);
  Gtk::EventBox::on_size_allocate(allocation);
}

void MediaViewerPageView::on_map() {
  Gtk::EventBox::on_map();
  Navigator* navigator = key_.navigator();
  if (navigator == nullptr) return;
  back_ = navigator->addBackInterceptor([this, navigator] {
    Route* top = navigator->top();
    // Returning false leaves the request to others when another route, such as a dialog, lies on
    // top.
    if (top == nullptr || top->view() != this) return false;
    return content_->handleBack();
  });
}

void MediaViewerPageView::on_unmap() {
  // The interceptor captures `this`, so it must not outlast the mapped page.
  back_.reset();
  Gtk::EventBox::on_unmap();
}

}  // namespace lumarex::ui
