/*
 * Assembles the user interface and keeps its theme and language in step with the settings. The
 * constructor applies the settings first, then gives the navigator its routes, wraps the root in
 * the layers and connects the signals. Settings and brightness changes both lead to
 * applySettings(), and route changes to noteTopRoute(). The first draw queues the background
 * loads.
 */
#include "ui/app/lumarex_app.hpp"

#include <glibmm/main.h>

#include "core/async.hpp"
#include "core/log.hpp"
#include "l10n/app_locale.hpp"
#include "providers/settings_provider.hpp"
#include "startup/desktop_services.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex::ui {
namespace {

// A page with nothing on it, for a route whose screen does not exist yet.
RouteConfig emptyPage(const std::string& name) {
  RouteConfig config;
  config.name = name;
  config.build = [](Route&) {
    auto page = std::make_unique<Gtk::Box>();
    page->set_name("empty-page");
    return page;
  };
  config.transition = std::chrono::milliseconds(0);
  config.reverseTransition = std::chrono::milliseconds(0);
  return config;
}

}  // namespace

LumarexApp::LumarexApp(AppServices& services, LumarexAppOptions options)
    : services_(services),
      options_(std::move(options)),
      brightness_(options_.brightness ? options_.brightness : std::make_shared<PlatformBrightness>()) {
  set_name("lumarex-app");
  root_ = std::make_unique<AppRoot>(services_.navigatorKey);
  // Needs root_ for the language, and runs before any page is built so that the first one starts
  // with the right theme and texts.
  applySettings(false);

  Navigator& navigator = root_->navigator();
  AppRouting routing;
  if (options_.routing) routing = options_.routing(services_);
  startRoute_ = routing.startRoute.empty() ? std::string("/") : routing.startRoute;
  navigator.setRoutes(std::move(routing.table));
  navigator.addObserver(routeObserver_);
  navigator.setInitialRoute(routing.initialRoute ? std::move(*routing.initialRoute) : emptyPage(startRoute_));
  routesChanged_ = navigator.signal_changed().connect([this] { noteTopRoute(); });
  // The initial route was set before the handler was connected, so its name is noted by hand.
  noteTopRoute();

  // Each wrapper becomes the child of the next: layers A and B give B around A around the root. A
  // layer that answers null is skipped, and the next one wraps the same widget.
  Gtk::Widget* outer = root_.get();
  for (auto& wrap : options_.layers) {
    auto layer = wrap(AppLayerContext{*outer, theme_, *root_});
    if (!layer) continue;
    outer = layer.get();
    layers_.push_back(std::move(layer));
  }
  outer->set_hexpand(true);
  outer->set_vexpand(true);
  pack_start(*outer, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  settingsChanged_ = services_.desktop.settings.signal_changed().connect([this] { applySettings(true); });
  brightnessChanged_ = brightness_->signal_changed().connect([this](Brightness) { applySettings(true); });
  spawn(brightness_->watch(), "Platform brightness not followed");
  firstDraw_ = root_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        onFirstFrame();
        // False leaves the draw unhandled; this handler only watches for it.
        return false;
      },
      true);
}

LumarexApp::~LumarexApp() {
  // These handlers capture this object, so they are cut off before the members they use are
  // destroyed.
  routesChanged_.disconnect();
  firstDraw_.disconnect();
  settingsChanged_.disconnect();
  brightnessChanged_.disconnect();
  root_->navigator().removeObserver(routeObserver_);
  // The wrappers hold the root; they go first, outermost first.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) it->reset();
}

std::string LumarexApp::localeCode() const {
  // A language chosen in the settings wins. Otherwise the preferred ones are matched in order
  // against the supported ones, with an empty list when the host offers none.
  if (auto chosen = services_.desktop.settings.appLocale()) return chosen->languageCode;
  std::vector<AppLocale> preferred;
  if (options_.preferredLanguages) {
    for (const auto& name : options_.preferredLanguages()) preferred.push_back(AppLocale::parse(name));
  }
  return resolveAppLocale(preferred, supportedAppLocales()).languageCode;
}

void LumarexApp::applySettings(bool animate) {
  ThemeData theme = buildThemeFor(services_.desktop.settings.themeVariant(), brightness_->value());
  // An unrealized widget has nothing on screen to animate, so the theme is applied at once.
  if (animate && get_realized()) {
    theme_.animateTo(theme, *this, options_.themeAnimation);
  } else {
    theme_.apply(theme);
  }
  root_->localeScope().setLocale(localeCode());
}

void LumarexApp::noteTopRoute() {
  const std::string name = root_->navigator().topRouteName().value_or(std::string());
  // The widget owns the copied string; GLib frees it with g_free when the next name replaces it or
  // the widget goes.
  g_object_set_data_full(G_OBJECT(gobj()), kTopRouteData, g_strdup(name.c_str()), g_free);
}

void LumarexApp::onFirstFrame() {
  if (firstFrameSeen_) return;
  firstFrameSeen_ = true;
  // Disconnecting from inside the handler is safe in sigc++.
  firstDraw_.disconnect();
  // Waits for the main loop to be idle, so the loads do not run inside the draw handler. The list
  // is copied, so the callback does not depend on this object.
  Glib::signal_idle().connect_once([loads = options_.afterFirstFrame] {
    for (const auto& load : loads) {
      // Caught for each load separately: if the second of three throws, the third still starts.
      try {
        load();
      } catch (...) {
        log::failure("A load after the first frame failed", std::current_exception());
      }
    }
  });
}

std::optional<std::string> topRouteName(const NavigatorKey& key) {
  Navigator* navigator = key.navigator();
  if (!navigator) return std::nullopt;
  return navigator->topRouteName();
}

}  // namespace lumarex::ui
