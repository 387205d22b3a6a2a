#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup/app_services.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/platform_brightness.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

// The navigator's routes for one start.
struct AppRouting {
  RouteTable table;
  // The name of the route the navigator starts with.
  std::string startRoute;
  // Its screen; none while that screen does not exist yet, in which case an
  // empty page carries the name.
  std::optional<RouteConfig> initialRoute;
};

// What a layer around the app root is built with.
struct AppLayerContext {
  Gtk::Widget& child;  // the widget to wrap
  ThemeHost& theme;    // the theme in force
  AppRoot& root;       // the app root with its navigator and language
};
using AppLayer = std::function<std::unique_ptr<Gtk::Widget>(const AppLayerContext& context)>;

// Everything the root takes from its surroundings besides the services.
struct LumarexAppOptions {
  // The table and the first route, computed when the root is built.
  std::function<AppRouting(AppServices&)> routing;
  // The user's preferred languages, most wanted first (the host's list).
  std::function<std::vector<std::string>()> preferredLanguages;
  // Follows the platform's light or dark preference; one of the root's own
  // when null.
  std::shared_ptr<PlatformBrightness> brightness;
  // Put around the app root, innermost first. Each answers the wrapper of
  // its context's child (none: no layer), which holds the child.
  std::vector<AppLayer> layers;
  // Started once, in this order, after the root's first frame; none is waited for.
  std::vector<std::function<void()>> afterFirstFrame;
  // Theme changes are animated over this time.
  std::chrono::milliseconds themeAnimation{200};
};

// The root of the user interface: applies the theme and the language of the
// settings (in place, whenever they change; the navigator is made once and
// stays), stacks the layers around the one navigator, observes its routes
// and starts the background loads after the first frame.
class LumarexApp : public Gtk::Box {
 public:
  // The name of the navigator's top route ("" when it has none), kept as
  // data of this widget under this key for tools that look at the widget
  // tree from outside the app, such as the end-to-end probe.
  static constexpr const char* kTopRouteData = "lumarex-top-route";

  LumarexApp(AppServices& services, LumarexAppOptions options);
  ~LumarexApp() override;

  AppServices& services() { return services_; }
  AppRoot& root() { return *root_; }
  Navigator& navigator() { return root_->navigator(); }
  RouteObserver& routeObserver() { return routeObserver_; }
  ThemeHost& theme() { return theme_; }
  const std::string& startRoute() const { return startRoute_; }

 private:
  void applySettings(bool animate);
  std::string localeCode() const;
  void onFirstFrame();
  void noteTopRoute();

  AppServices& services_;
  LumarexAppOptions options_;
  std::shared_ptr<PlatformBrightness> brightness_;
  ThemeHost theme_;
  RouteObserver routeObserver_;
  std::unique_ptr<AppRoot> root_;
  std::vector<std::unique_ptr<Gtk::Widget>> layers_;
  std::string startRoute_;
  bool firstFrameSeen_ = false;
  sigc::connection firstDraw_;
  sigc::connection routesChanged_;
  sigc::connection settingsChanged_;
  sigc::connection brightnessChanged_;
};

// The name of the navigator's top route, or none when it has none or no
// navigator is mounted.
std::optional<std::string> topRouteName(const NavigatorKey& key);

}  // namespace lumarex::ui
