#pragma once

#include <gtkmm/stack.h>
#include <sigc++/sigc++.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

class AppRoot;

// A registered back interceptor; dropping it unregisters.
class BackInterceptor {
 public:
  BackInterceptor() = default;
  explicit BackInterceptor(std::function<void()> remove) : remove_(std::move(remove)) {}
  BackInterceptor(BackInterceptor&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
  BackInterceptor& operator=(BackInterceptor&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, {});
    }
    return *this;
  }
  ~BackInterceptor() { reset(); }
  void reset() {
    if (auto r = std::exchange(remove_, {})) r();
  }

 private:
  std::function<void()> remove_;
};

// A stack of routes shown in the app root: pages in the page layer, dialogs in
// the dialog layer. Pushes answer a task that ends with the route's result
// once the route leaves the stack (empty when it left without one).
class Navigator : public sigc::trackable {
 public:
  Navigator(AppRoot& root, NavigatorKey key);
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  void setRoutes(RouteTable table) { table_ = std::move(table); }
  const RouteTable& routes() const { return table_; }
  // The observer hears every later change; the routes already on the stack
  // are reported to it as pushes first.
  void addObserver(NavigatorObserver& observer);
  void removeObserver(NavigatorObserver& observer);
  const NavigatorKey& key() const { return key_; }
  AppRoot& root() const { return root_; }

  // The first route, without a transition; the stack must be empty.
  void setInitialRoute(RouteConfig config);

  Task<RouteResult> push(RouteConfig config);
  // A name neither in the table nor known to the generator throws
  // std::invalid_argument and changes nothing.
  Task<RouteResult> pushNamed(const std::string& name, std::any arguments = {});
  // Pushes, then removes the routes below the new one, top down, until
  // `keep` answers true for one.
  Task<RouteResult> pushAndRemoveUntil(RouteConfig config, const std::function<bool(const Route&)>& keep);
  Task<RouteResult> pushNamedAndRemoveUntil(const std::string& name, const std::function<bool(const Route&)>& keep,
                                            std::any arguments = {});
  // Replaces the top route; the old one leaves with `result`.
  Task<RouteResult> pushReplacement(RouteConfig config, RouteResult result = {});
  // Replaces `old` (anywhere in the stack) without a transition; it leaves
  // with no result.
  Task<RouteResult> replace(const Route& old, RouteConfig config);

  // Pops the top route with `result`. Does nothing on an empty stack.
  void pop(RouteResult result = {});
  void popUntil(const std::function<bool(const Route&)>& stop);
  void removeRoute(const Route& route, RouteResult result = {});
  bool canPop() const { return routes_.size() > 1; }

  // A back request: the back interceptors first (last registered first),
  // then the top route's local history, then its refusal; otherwise the top
  // route pops when it is not the only one. Answers whether anything happened.
  bool maybePop(RouteResult result = {});
  BackInterceptor addBackInterceptor(std::function<bool()> interceptor);

  // Routes, bottom first.
  std::vector<const Route*> stack() const;
  const Route* top() const { return routes_.empty() ? nullptr : routes_.back().get(); }
  Route* top() { return routes_.empty() ? nullptr : routes_.back().get(); }
  // The route whose view holds `widget`, or null.
  Route* routeOf(const Gtk::Widget& widget);
  // Whether `route` is still on the stack.
  bool contains(const Route* route) const;
  // The top route's name; none when it has none or the stack is empty.
  std::optional<std::string> topRouteName() const;

  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  Route& insert(RouteConfig config, bool animate);
  void detach(std::unique_ptr<Route> route, RouteResult result, bool animate);
  void complete(Route& route, RouteResult result);
  void showTopPage(bool animate, const RouteConfig* transitionFrom, bool forward = true);
  void settleRemovedPages();
  Task<RouteResult> resultOf(Route& route);

  AppRoot& root_;
  NavigatorKey key_;
  RouteTable table_;
  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<std::unique_ptr<Route>> leaving_;
  std::vector<NavigatorObserver*> observers_;
  std::vector<std::pair<std::uint64_t, std::function<bool()>>> interceptors_;
  std::uint64_t nextInterceptor_ = 1;
  std::uint64_t nextSerial_ = 1;
  sigc::connection transitionWatch_;
  LifeGuard life_;
  sigc::signal<void()> changed_;
};

}  // namespace lumarex::ui
