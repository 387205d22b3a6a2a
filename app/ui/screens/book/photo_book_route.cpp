#include "ui/screens/book/photo_book_route.hpp"

#include <glibmm/main.h>

#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::ui {

RouteConfig createPhotoBookRoute(Navigator& navigator, LocaleScope& scope, PhotoBookServices services,
                                 std::string title, std::vector<AlbumMediaItem> items) {
  RouteConfig config;
  config.transition = std::chrono::milliseconds(220);
  config.reverseTransition = std::chrono::milliseconds(320);
  config.transitionKind = PageTransitionKind::fade;
  config.build = [&navigator, &scope, services = std::move(services), title = std::move(title),
                  items = std::move(items)](Route& route) mutable -> std::unique_ptr<Gtk::Widget> {
    const Route* self = &route;
    services.close = [&navigator, self](MediaViewerRouteResult result, std::string message) {
      if (!navigator.contains(self)) return;
      // The message goes to the screen beneath, found before the pop.
      AppRoot& root = navigator.root();
      navigator.removeRoute(*self, RouteResult(std::move(result)));
      if (!message.empty()) root.messages().showInstead(SnackBar{std::move(message)});
    };
    auto view = std::make_unique<PhotoBookView>(scope, services, title, items);
    PhotoBookView* book = view.get();
    const LifeToken alive = view->lifeToken();
    // A back request never pops the book itself: it closes with the
    // listing it holds now, in the next loop step.
    route.setWillPop([book, alive] {
      Glib::signal_idle().connect_once([book, alive] {
        if (alive) book->popWithCurrentItems();
      });
      return false;
    });
    return view;
  };
  return config;
}

}  // namespace lumarex::ui
