/*
 * Describes an outside file to the general media viewer as a list of one item, and wraps that
 * viewer in a page route. The file's record stays in the view for its whole life, because the
 * destructor needs its path and whether it is the user's original.
 */
#include "ui/screens/external/external_media_viewer_view.hpp"

#include "core/async.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

MediaViewerContentOptions outsideFileOptions(LocaleScope& scope, const ExternalMediaOpen& open) {
  MediaViewerContentOptions options;
  options.title = catalogueOf(scope).externalMediaSourceLabel();
  options.items = {open.toMediaItem()};
  options.initialIndex = 0;
  options.autoStartSlideshow = false;
  options.openedFromOutside = true;
  options.holdsOriginal = open.holdsOriginal();
  options.chromeLayout = MediaViewerChromeLayout::bar;
  return options;
}

}  // namespace

// The base is initialised before `open_`, so the options are read from `open` before it is moved
// away.
ExternalMediaViewerView::ExternalMediaViewerView(MediaViewerContentServices services, ExternalMediaOpen open)
    : MediaViewerPageView("external-media-viewer-view", services, outsideFileOptions(services.scope, open)),
      open_(std::move(open)) {}

ExternalMediaViewerView::~ExternalMediaViewerView() {
  // Nobody waits for the answer; a runner that gives none is ignored.
  if (!open_.holdsOriginal()) spawn(ExternalMediaOpenService::release(open_.path()), "Releasing an opened file failed");
}

RouteConfig createExternalMediaViewerRoute(MediaViewerContentServices services, ExternalMediaOpen open) {
  RouteConfig config;
  config.name = ExternalMediaViewerView::kRouteName;
  config.kind = RouteKind::page;
  // Shared, so copies of the route config use one set of arguments. Each build copies from it
  // instead of moving, which leaves it intact for another build.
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
