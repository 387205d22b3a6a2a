/*
 * Keeps the navigator's records: a route's local history and remembered focus, the lookup from a
 * name to a route's config, and an observer's list of the names on the stack. The observer matches
 * routes by serial, so two routes with the same name stay distinct. It emits its signal after the
 * list has changed, and stays silent when no entry matches.
 */
#include "ui/toolkit/route.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace lumarex::ui {

PageTransitionFrame fadeTransitionFrame(double v, double, double) {
  PageTransitionFrame frame;
  frame.opacity = std::clamp(v, 0.0, 1.0);
  return frame;
}

Route::Route(RouteConfig config, std::uint64_t serial)
    : config_(std::move(config)), serial_(serial), completion_(std::make_shared<detail::RouteCompletion>()) {}

Route::~Route() {
  rememberFocus(nullptr);
}

// GLib sets the field to null when the widget is destroyed. The old registration must go before
// the field is overwritten or the route dies, or GLib would later write through a stale address;
// the destructor therefore passes null.
void Route::rememberFocus(GtkWidget* widget) {
  if (previousFocus_ != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(previousFocus_), reinterpret_cast<gpointer*>(&previousFocus_));
  previousFocus_ = widget;
  if (previousFocus_ != nullptr)
    g_object_add_weak_pointer(G_OBJECT(previousFocus_), reinterpret_cast<gpointer*>(&previousFocus_));
}

std::uint64_t Route::addLocalHistoryEntry(std::function<void()> onRemove) {
  const std::uint64_t id = nextEntry_++;
  localHistory_.emplace_back(id, std::move(onRemove));
  return id;
}

bool Route::removeLocalHistoryEntry(std::uint64_t id) {
  auto it = std::find_if(localHistory_.begin(), localHistory_.end(), [id](const auto& e) { return e.first == id; });
  if (it == localHistory_.end()) return false;
  localHistory_.erase(it);
  return true;
}

bool Route::popLocalHistory() {
  if (localHistory_.empty()) return false;
  // The newest entry is moved out and removed before its callback runs, so the callback may itself
  // add or remove entries.
  auto onRemove = std::move(localHistory_.back().second);
  localHistory_.pop_back();
  if (onRemove) onRemove();
  return true;
}

RouteTable& RouteTable::add(std::string name, RouteBuilder builder) {
  named_[std::move(name)] = std::move(builder);
  return *this;
}

RouteTable& RouteTable::setGenerator(
    std::function<std::optional<RouteConfig>(const std::string& name, const std::any& args)> g) {
  generator_ = std::move(g);
  return *this;
}

// The table wins over the generator. A table route gets the default page kind, cross-fade and
// durations, while a generator fills in the whole config itself.
std::optional<RouteConfig> RouteTable::resolve(const std::string& name, const std::any& arguments) const {
  if (auto it = named_.find(name); it != named_.end()) {
    RouteConfig config;
    config.name = name;
    config.arguments = arguments;
    config.build = it->second;
    return config;
  }
  if (generator_) return generator_(name, arguments);
  return std::nullopt;
}

void RouteObserver::didPush(Route& route, Route*) {
  routes_.emplace_back(route.serial(), route.name());
  changed_.emit();
}

void RouteObserver::didPop(Route& route, Route*) {
  erase(route);
}

void RouteObserver::didRemove(Route& route, Route*) {
  erase(route);
}

void RouteObserver::didReplace(Route* newRoute, Route* oldRoute) {
  if (oldRoute == nullptr || newRoute == nullptr) return;
  for (auto& entry : routes_) {
    if (entry.first == oldRoute->serial()) {
      // Overwritten in place, so the new route keeps the old one's position in the stack.
      entry = {newRoute->serial(), newRoute->name()};
      changed_.emit();
      return;
    }
  }
}

void RouteObserver::erase(const Route& route) {
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const auto& e) { return e.first == route.serial(); });
  if (it == routes_.end()) return;
  routes_.erase(it);
  changed_.emit();
}

// Searches from the top and skips unnamed routes: with "home" below an unnamed dialog, the answer
// is "home".
std::optional<std::string> RouteObserver::currentRouteName() const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
    if (it->second) return it->second;
  return std::nullopt;
}

std::vector<std::optional<std::string>> RouteObserver::routeNames() const {
  std::vector<std::optional<std::string>> names;
  for (const auto& e : routes_) names.push_back(e.second);
  return names;
}

}  // namespace lumarex::ui
