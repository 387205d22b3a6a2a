/*
 * Shows one file opened from outside the library as the single item of a MediaViewerContent. While
 * the view is mapped, an interceptor offers back requests to the content; unmapping or destruction
 * takes it away again. The route builds the view and refuses direct pops, which leaves closing to
 * the content.
 */
#include "ui/views/external/external_media_viewer_view.hpp"

#include "core/async.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "ui/components/catalogue.hpp"

namespace lumarex::ui {

namespace {
constexpr int kWideWindow = 900;
}

ExternalMediaViewerView::ExternalMediaViewerView(MediaViewerContentServices services, ExternalMediaOpen open)
    : open_(std::move(open)), key_(services.actions.key) {
  set_name("external-media-viewer-view");
  set_visible_window(false);
  MediaViewerContentOptions options;
  options.title = catalogueOf(services.scope).externalMediaSourceLabel();
  options.items = {open_.toMediaItem()};
  options.initialIndex = 0;
  options.autoStartSlideshow = false;
  options.openedFromOutside = true;
  options.holdsOriginal = open_.holdsOriginal();
  options.chromeLayout = MediaViewerChromeLayout::bar;
  // The services are moved away here, so the key and the title have to be read from them before
  // this.
  content_ = std::make_unique<MediaViewerContent>(std::move(services), std::move(options));
  add(*content_);
  content_->show();
}

ExternalMediaViewerView::~ExternalMediaViewerView() {
  back_.reset();
  // Nobody waits for the answer; a runner that gives none is ignored.
  if (!open_.holdsOriginal()) spawn(ExternalMediaOpenService::release(open_.path()), "Releasing an opened file failed");
}

void ExternalMediaViewerView::on_size_allocate(Gtk::Allocation& allocation) {
  // Set before the base class lays out the child, so the same pass uses it: a width of 900 gives
  // 24, 899 gives 16.
  content_->setHorizontalPagePadding(allocation.get_width() >= kWideWindow ? 24 : 16);
  Gtk::EventBox::on_size_allocate(allocation);
}

void ExternalMediaViewerView::on_map() {
  Gtk::EventBox::on_map();
  Navigator* navigator = key_.navigator();
  if (navigator == nullptr) return;
  back_ = navigator->addBackInterceptor([this, navigator] {
    // With another route on top, the request is not this view's to answer.
    Route* top = navigator->top();
    if (top == nullptr || top->view() != this) return false;
    return content_->handleBack();
  });
}

void ExternalMediaViewerView::on_unmap() {
  back_.reset();
  Gtk::EventBox::on_unmap();
}

RouteConfig createExternalMediaViewerRoute(MediaViewerContentServices services, ExternalMediaOpen open) {
  RouteConfig config;
  config.name = ExternalMediaViewerView::kRouteName;
  config.kind = RouteKind::page;
  // Shared because a std::function must be copyable. The builder copies from the pair instead of
  // moving, so it can run more than once.
  auto arguments =
      std::make_shared<std::pair<MediaViewerContentServices, ExternalMediaOpen>>(std::move(services), std::move(open));
  config.build = [arguments](Route& route) -> std::unique_ptr<Gtk::Widget> {
    auto view = std::make_unique<ExternalMediaViewerView>(arguments->first, arguments->second);
    // The viewer closes itself: a back request never pops the route directly.
    route.setWillPop([] { return false; });
    return view;
  };
  return config;
}

}  // namespace lumarex::ui
