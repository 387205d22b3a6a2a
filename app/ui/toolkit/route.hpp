#pragma once

#include <gtkmm/widget.h>

#include <any>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::ui {

class Route;

using RouteBuilder = std::function<std::unique_ptr<Gtk::Widget>(Route&)>;

enum class RouteKind {
  page,    // fills the page layer
  dialog,  // modal, centred over a scrim in the dialog layer
};

// How a page route comes in over the page below and goes again.
enum class PageTransitionKind {
  crossfade,  // the two pages cross-fade (the default)
  fade,       // the new page fades in over the one below and out again
  custom,     // RouteConfig::transitionFrames gives every frame
};

// One frame of a page transition: the page below, a black scrim over it at
// `scrimAlpha`, then the page on top, laid out at full size with its
// top-left corner at the window's and shown through the window (layer
// coordinates) with rounded corners at `opacity`.
struct PageTransitionFrame {
  double scrimAlpha = 0;
  double left = 0;
  double top = 0;
  // The window's size; negative: the whole layer.
  double width = -1;
  double height = -1;
  double radius = 0;
  double opacity = 1;

  bool operator==(const PageTransitionFrame&) const = default;
};

// The frame at animation value `v` (0: the page on top is gone, 1: fully
// shown) for a layer of `width` × `height`. The value runs linearly in time
// from 0 to 1 on the push and back from 1 to 0 on the pop.
using PageTransitionFrames = std::function<PageTransitionFrame(double v, double width, double height)>;

// The frames of PageTransitionKind::fade.
PageTransitionFrame fadeTransitionFrame(double v, double width, double height);

// Everything needed to put a route on the navigator.
struct RouteConfig {
  std::optional<std::string> name;
  std::any arguments;
  RouteBuilder build;
  RouteKind kind = RouteKind::page;
  std::chrono::milliseconds transition{200};
  std::chrono::milliseconds reverseTransition{200};
  // Pages only. With fade or custom the route is opaque: the pages below
  // stay alive but are painted only while the transition runs.
  PageTransitionKind transitionKind = PageTransitionKind::crossfade;
  PageTransitionFrames transitionFrames;
  // Dialogs: whether Escape and a click on the scrim close it with no result.
  bool dismissible = true;
};

// The result a route hands back when it leaves; empty when it left without one.
using RouteResult = std::any;

template <typename T>
std::optional<T> resultAs(const RouteResult& result) {
  if (const T* value = std::any_cast<T>(&result)) return *value;
  return std::nullopt;
}

namespace detail {
struct RouteCompletion {
  bool done = false;
  RouteResult value;
  std::coroutine_handle<> waiter;
};
}  // namespace detail

// One entry of the navigator's stack.
class Route {
 public:
  Route(RouteConfig config, std::uint64_t serial);
  ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const std::optional<std::string>& name() const { return config_.name; }
  const std::any& arguments() const { return config_.arguments; }
  RouteKind kind() const { return config_.kind; }
  const RouteConfig& config() const { return config_; }
  std::uint64_t serial() const { return serial_; }

  Gtk::Widget* view() const { return view_.get(); }

  // A refusal consulted by back requests (not by an explicit pop): while it
  // answers false, a back request leaves the route where it is.
  void setWillPop(std::function<bool()> allow) { willPop_ = std::move(allow); }
  bool allowsBackPop() const { return !willPop_ || willPop_(); }

  // A step of this route that a back request undoes before the route itself
  // pops (an open menu, say). `onRemove` runs when a back request takes it.
  // Returns an id for removeLocalHistoryEntry.
  std::uint64_t addLocalHistoryEntry(std::function<void()> onRemove);
  // Removes an entry without running its callback; false when it is gone.
  bool removeLocalHistoryEntry(std::uint64_t id);
  bool hasLocalHistory() const { return !localHistory_.empty(); }

 private:
  friend class Navigator;

  bool popLocalHistory();

  RouteConfig config_;
  std::uint64_t serial_;
  std::unique_ptr<Gtk::Widget> view_;
  std::unique_ptr<Gtk::Widget> frame_;  // the dialog frame around the view
  GtkWidget* previousFocus_ = nullptr;  // weak: where the keyboard was before a dialog opened
  void rememberFocus(GtkWidget* widget);
  std::function<bool()> willPop_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> localHistory_;
  std::uint64_t nextEntry_ = 1;
  std::shared_ptr<detail::RouteCompletion> completion_;
};

// The named routes and, for names outside the table, a generator.
class RouteTable {
 public:
  RouteTable& add(std::string name, RouteBuilder builder);
  RouteTable& setGenerator(std::function<std::optional<RouteConfig>(const std::string& name, const std::any& args)> g);
  // The route for a name: from the table, else from the generator, else none.
  std::optional<RouteConfig> resolve(const std::string& name, const std::any& arguments) const;

 private:
  std::map<std::string, RouteBuilder> named_;
  std::function<std::optional<RouteConfig>(const std::string&, const std::any&)> generator_;
};

// Hears every change of the navigator's stack.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route& route, Route* previous) = 0;
  virtual void didPop(Route& route, Route* previous) = 0;
  virtual void didRemove(Route& route, Route* previous) = 0;
  virtual void didReplace(Route* newRoute, Route* oldRoute) = 0;
};

// Keeps a copy of the stack's names, bottom first, in step with the
// navigator; the current route name is that of the top-most named route.
class RouteObserver : public NavigatorObserver {
 public:
  void didPush(Route& route, Route* previous) override;
  void didPop(Route& route, Route* previous) override;
  void didRemove(Route& route, Route* previous) override;
  void didReplace(Route* newRoute, Route* oldRoute) override;

  std::optional<std::string> currentRouteName() const;
  // The names of the routes, bottom first (none for a route without a name).
  std::vector<std::optional<std::string>> routeNames() const;
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  void erase(const Route& route);
  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> routes_;
  sigc::signal<void()> changed_;
};

}  // namespace lumarex::ui
