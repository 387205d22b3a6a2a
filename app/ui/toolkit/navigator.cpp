/*
 * Keeps the routes in routes_, bottom first, and the widgets on screen in step with them. A route
 * comes in through insert(), which builds its view and puts it in the page or dialog layer. It
 * goes out through detach(), which completes its result, gives back the focus and parks it in
 * leaving_ until settleRemovedPages() can release it. The operations that change the stack first
 * update routes_, then tell the observers, and emit changed_ last, when the stack is in its final
 * state.
 */
#include "ui/toolkit/navigator.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <stdexcept>

#include "core/main_context.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialog_frame.hpp"
#include "ui/toolkit/page_transition_layer.hpp"
#include "ui/toolkit/safe_build.hpp"

namespace lumarex::ui {

// Null while no navigator stands in the key's slot: the constructor puts one there and the
// destructor takes it out.
SnackBarHost* NavigatorKey::messenger() const {
  return slot_->navigator ? &slot_->navigator->root().messages() : nullptr;
}

namespace {

// Ties one suspended task to a route's completion. The completion has room for a single waiter, so
// one task at a time may wait on it.
struct CompletionAwaiter {
  std::shared_ptr<detail::RouteCompletion> completion;
  std::coroutine_handle<> self;
  // A completion that is already done must not suspend the task: complete() posts its wake-up
  // once, and a waiter registered after that step ran would sleep forever.
  bool await_ready() const noexcept { return completion->done; }
  void await_suspend(std::coroutine_handle<> waiting) {
    self = waiting;
    completion->waiter = waiting;
  }
  void await_resume() const noexcept {}
  // After a normal resumption complete() has already emptied the waiter, so this does nothing; the
  // comparison with self leaves another task's handle alone.
  ~CompletionAwaiter() {
    // A waiting task destroyed before its resumption (even one already
    // posted) must not be resumed.
    if (completion && self && completion->waiter == self) completion->waiter = {};
  }
};

// The completion is taken by shared pointer and kept in the coroutine, so the value can still be
// read after the route itself has been deleted.
Task<RouteResult> waitFor(std::shared_ptr<detail::RouteCompletion> completion) {
  CompletionAwaiter awaiter{completion, {}};
  co_await awaiter;
  co_return completion->value;
}

// Serials are not reused within a navigator, so a page still leaving the stack cannot clash with a
// new one, even when both routes have the same name. The first is "route-1".
std::string childName(const Route& route) {
  return "route-" + std::to_string(route.serial());
}

Gtk::StackTransitionType transitionFor(bool animate) {
  return animate && animations::enabled() ? Gtk::STACK_TRANSITION_TYPE_CROSSFADE : Gtk::STACK_TRANSITION_TYPE_NONE;
}

}  // namespace

Navigator::Navigator(AppRoot& root, NavigatorKey key) : root_(root), key_(std::move(key)) {
  key_.slot_->navigator = this;
  // The page layer belongs to the root and may outlive this navigator.
  transitionWatch_ = root_.pageLayer().property_transition_running().signal_changed().connect([this] {
    // Views in leaving_ must stay in the stack while it still draws them; the end of its
    // transition is the moment they can go.
    if (!root_.pageLayer().get_transition_running()) settleRemovedPages();
  });
}

// Observers are not told and changed_ is not emitted here. The watch is cut first, so that
// removing pages cannot call back into settleRemovedPages(), and revoking life_ turns pending idle
// steps, dialog callbacks and surviving BackInterceptors into no-ops. The slot is cleared only if
// it still names this navigator, since another may have taken the key.
Navigator::~Navigator() {
  transitionWatch_.disconnect();
  if (key_.slot_->navigator == this) key_.slot_->navigator = nullptr;
  life_.revoke();
  // Routes leave top down; their waiters hear no result.
  while (!routes_.empty()) {
    std::unique_ptr<Route> route = std::move(routes_.back());
    routes_.pop_back();
    complete(*route, {});
    if (route->frame_) root_.removeDialog(*route->frame_);
    if (route->view_ && route->kind() == RouteKind::page) root_.pageLayer().remove(*route->view_);
  }
  for (auto& route : leaving_) {
    if (route->frame_) root_.removeDialog(*route->frame_);
    if (route->view_ && route->view_->get_parent() == &root_.pageLayer()) root_.pageLayer().remove(*route->view_);
  }
}

// Observers are held by raw pointer and called while observers_ is being iterated: each must be
// removed before it dies, and none added or removed from inside a notification.
void Navigator::addObserver(NavigatorObserver& observer) {
  observers_.push_back(&observer);
  // An observer that comes late hears the routes already there, bottom first.
  Route* previous = nullptr;
  for (auto& route : routes_) {
    observer.didPush(*route, previous);
    previous = route.get();
  }
}

void Navigator::removeObserver(NavigatorObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

// Puts a new route on top and shows it; telling the observers and emitting changed_ is left to the
// caller. A config without a builder throws before a serial is used up or a widget made.
Route& Navigator::insert(RouteConfig config, bool animate) {
  if (!config.build) throw std::invalid_argument("a route needs a builder");
  auto route = std::make_unique<Route>(std::move(config), nextSerial_++);
  Route& r = *route;
  // The builder runs before the route joins routes_, so a builder that looks at the stack does not
  // find its own route there.
  r.view_ = safeBuild([&r] { return r.config_.build(r); }, r.name().value_or(""));
  routes_.push_back(std::move(route));

  if (r.kind() == RouteKind::page) {
    // A Gtk::Stack switches only to a child that is itself visible, so the view is shown before
    // showTopPage() selects it.
    r.view_->show();
    root_.pageLayer().add(*r.view_, childName(r));
    showTopPage(animate, &r.config_);
  } else {
    // The callback can fire after this navigator is gone or after another route has covered the
    // dialog. The token catches the first case and the serial the second; a serial, unlike a
    // pointer, cannot come to mean a newer route at the same address. Going through maybePop()
    // lets interceptors and the route's refusal have their say.
    LifeToken alive = life_.token();
    auto frame = std::make_unique<DialogFrame>(*r.view_, r.config_.dismissible, [this, alive, serial = r.serial()] {
      if (!alive || top() == nullptr || top()->serial() != serial) return;
      maybePop();
    });
    r.frame_ = std::move(frame);
    // The focus must be read before the dialog is added and takes it; detach() gives it back from
    // here.
    if (GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(root_.gobj())); GTK_IS_WINDOW(toplevel))
      r.rememberFocus(gtk_window_get_focus(GTK_WINDOW(toplevel)));
    root_.addDialog(*r.frame_);
    // Keyboard focus moves into the dialog: its first focusable widget, else the frame.
    if (!r.view_->child_focus(Gtk::DIR_TAB_FORWARD)) r.frame_->grab_focus();
  }
  return r;
}

// Brings the topmost page to the front, looking past dialogs above it, and does nothing when it
// already shows. With no `transitionFrom` the switch is immediate. Crossfades use the stack's own
// transition, while the other kinds go to showWithTransition(), where `forward` false plays the
// frames backwards for a leaving page.
void Navigator::showTopPage(bool animate, const RouteConfig* transitionFrom, bool forward) {
  Route* page = nullptr;
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if ((*it)->kind() == RouteKind::page) {
      page = it->get();
      break;
    }
  }
  if (page == nullptr) return;
  PageTransitionLayer& stack = root_.pageLayer();
  if (stack.get_visible_child() == page->view_.get()) return;
  const auto duration = transitionFrom ? transitionFrom->transition : std::chrono::milliseconds(0);
  const bool run = animate && duration.count() > 0;
  if (transitionFrom != nullptr && transitionFrom->transitionKind != PageTransitionKind::crossfade) {
    PageTransitionFrames frames = transitionFrom->transitionKind == PageTransitionKind::fade
                                      ? PageTransitionFrames(fadeTransitionFrame)
                                      : transitionFrom->transitionFrames;
    // A zero duration is passed on rather than skipped: the layer then ends any transition it is
    // playing and switches at once.
    stack.showWithTransition(childName(*page), std::move(frames), run ? duration : std::chrono::milliseconds(0),
                             forward);
    return;
  }
  stack.set_transition_duration(static_cast<guint>(duration.count()));
  stack.set_visible_child(childName(*page), transitionFor(run));
}

// The first result counts and later calls change nothing. The posted step shares ownership of the
// completion, so it works even when the route or the navigator is gone by then.
void Navigator::complete(Route& route, RouteResult result) {
  auto completion = route.completion_;
  if (completion->done) return;
  completion->done = true;
  completion->value = std::move(result);
  // The awaiting task resumes in a later step, never inside the pop itself.
  postTo(nullptr, [completion] {
    // The handle is taken out before resuming, so it cannot be resumed twice. With no waiter yet,
    // a later await finds `done` set and reads the value directly.
    if (auto waiter = std::exchange(completion->waiter, {})) waiter.resume();
  });
}

// Expects a route already taken out of routes_, so that top() and showTopPage() see the stack as
// it will be afterwards.
void Navigator::detach(std::unique_ptr<Route> route, RouteResult result, bool animate) {
  complete(*route, std::move(result));
  if (route->frame_) {
    root_.removeDialog(*route->frame_);
    // The keyboard goes back where it was before the dialog opened, when
    // that widget is still there and in the layer now on top.
    GtkWidget* previous = route->previousFocus_;
    const Route* below = top();
    Gtk::Widget* layer = below == nullptr           ? nullptr
                         : below->frame_ != nullptr ? below->frame_.get()
                                                    : below->view_.get();
    if (previous != nullptr && layer != nullptr && gtk_widget_is_ancestor(previous, GTK_WIDGET(layer->gobj())) &&
        gtk_widget_get_mapped(previous)) {
      gtk_widget_grab_focus(previous);
    } else if (layer != nullptr) {
      layer->child_focus(Gtk::DIR_TAB_FORWARD);
    }
  }
  Gtk::Stack& stack = root_.pageLayer();
  // False when a replacement page has already come to the front in insert(); no second transition
  // is then started.
  const bool wasVisible = route->kind() == RouteKind::page && stack.get_visible_child() == route->view_.get();
  // The route outlives this call because the stack may still draw its view, and because the caller
  // may be one of the view's own handlers.
  leaving_.push_back(std::move(route));
  if (wasVisible) {
    const RouteConfig& config = leaving_.back()->config_;
    // The leaving page sets the look of the way back, but with its own return time: a transition
    // of 300 ms with a reverseTransition of 200 ms leaves in 200 ms.
    RouteConfig reverse;
    reverse.transition = config.reverseTransition;
    reverse.transitionKind = config.transitionKind;
    reverse.transitionFrames = config.transitionFrames;
    showTopPage(animate, &reverse, false);
  }
  // When a stack transition is running, transitionWatch_ does the cleaning up at its end instead.
  // Transitions drawn from a picture do not count as running here, so the old view can go while
  // its picture still plays.
  if (!stack.get_transition_running()) {
    // Views go in a later step: the pop may come from one of their own handlers.
    LifeToken alive = life_.token();
    Glib::signal_idle().connect_once([this, alive] {
      if (!!alive) settleRemovedPages();
    });
  }
}

void Navigator::settleRemovedPages() {
  Gtk::Stack& stack = root_.pageLayer();
  if (stack.get_transition_running()) return;
  // Taken into a local first, so that a route detached while these are being removed lands in a
  // fresh list and not in the one being walked.
  auto leaving = std::move(leaving_);
  leaving_.clear();
  for (auto& route : leaving) {
    // Passes over dialogs, whose views were not added to the stack.
    if (route->view_ && route->view_->get_parent() == &stack) stack.remove(*route->view_);
  }
  // Frames and views are released here, after they left their containers.
}

Task<RouteResult> Navigator::resultOf(Route& route) {
  return waitFor(route.completion_);
}

void Navigator::setInitialRoute(RouteConfig config) {
  if (!routes_.empty()) throw std::logic_error("the navigator already has routes");
  Route& route = insert(std::move(config), false);
  for (auto* o : observers_) o->didPush(route, nullptr);
  changed_.emit();
}

Task<RouteResult> Navigator::push(RouteConfig config) {
  // Read before insert() changes the top. The pointer stays good when routes_ grows, since the
  // vector moves the owning pointers and not the routes.
  Route* previous = routes_.empty() ? nullptr : routes_.back().get();
  Route& route = insert(std::move(config), true);
  for (auto* o : observers_) o->didPush(route, previous);
  changed_.emit();
  return resultOf(route);
}

Task<RouteResult> Navigator::pushNamed(const std::string& name, std::any arguments) {
  auto config = table_.resolve(name, arguments);
  if (!config) throw std::invalid_argument("no route named " + name);
  return push(std::move(*config));
}

Task<RouteResult> Navigator::pushAndRemoveUntil(RouteConfig config, const std::function<bool(const Route&)>& keep) {
  Route* previous = routes_.empty() ? nullptr : routes_.back().get();
  Route& route = insert(std::move(config), true);
  for (auto* o : observers_) o->didPush(route, previous);
  // Below the new route, top down, until one is kept.
  while (routes_.size() > 1) {
    // With A, B, C and a new D on top, index starts at 2: C is removed and reported with B below
    // it. If `keep` then accepts B, the stack ends as A, B, D; if it accepts none, D alone
    // remains.
    const std::size_t index = routes_.size() - 2;
    if (keep(*routes_[index])) break;
    std::unique_ptr<Route> removed = std::move(routes_[index]);
    routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
    Route* below = index > 0 ? routes_[index - 1].get() : nullptr;
    for (auto* o : observers_) o->didRemove(*removed, below);
    detach(std::move(removed), {}, false);
  }
  changed_.emit();
  return resultOf(route);
}

Task<RouteResult> Navigator::pushNamedAndRemoveUntil(const std::string& name,
                                                     const std::function<bool(const Route&)>& keep,
                                                     std::any arguments) {
  auto config = table_.resolve(name, arguments);
  if (!config) throw std::invalid_argument("no route named " + name);
  return pushAndRemoveUntil(std::move(*config), keep);
}

Task<RouteResult> Navigator::pushReplacement(RouteConfig config, RouteResult result) {
  // With nothing to replace this is a plain push, and `result` goes unused.
  if (routes_.empty()) return push(std::move(config));
  std::unique_ptr<Route> old = std::move(routes_.back());
  routes_.pop_back();
  Route& route = insert(std::move(config), true);
  for (auto* o : observers_) o->didReplace(&route, old.get());
  // Comes after insert(), so that a new page's own transition is the one that plays.
  detach(std::move(old), std::move(result), true);
  changed_.emit();
  return resultOf(route);
}

Task<RouteResult> Navigator::replace(const Route& old, RouteConfig config) {
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const auto& r) { return r.get() == &old; });
  if (it == routes_.end()) throw std::invalid_argument("the route is not on this navigator");
  // For A, B, C with A replaced by D, index is 0: after the erase B, C remain, insert() makes B,
  // C, D, and moving the last one to index 0 gives D, B, C.
  const auto index = it - routes_.begin();
  std::unique_ptr<Route> removed = std::move(*it);
  routes_.erase(it);
  Route& route = insert(std::move(config), false);
  // insert() put it on top: move it to the old place.
  std::unique_ptr<Route> placed = std::move(routes_.back());
  routes_.pop_back();
  routes_.insert(routes_.begin() + index, std::move(placed));
  for (auto* o : observers_) o->didReplace(&route, removed.get());
  detach(std::move(removed), {}, false);
  // insert() may have brought the new page to the front although its place is lower down; this
  // shows the page that is really topmost.
  showTopPage(false, nullptr);
  changed_.emit();
  return resultOf(route);
}

// Pops even the last route; the check that keeps one on the stack is in maybePop().
void Navigator::pop(RouteResult result) {
  if (routes_.empty()) return;
  std::unique_ptr<Route> route = std::move(routes_.back());
  routes_.pop_back();
  Route* below = routes_.empty() ? nullptr : routes_.back().get();
  for (auto* o : observers_) o->didPop(*route, below);
  detach(std::move(route), std::move(result), true);
  changed_.emit();
}

// Each route goes through pop() with an empty result and its own notifications. If `stop` accepts
// none, the stack ends empty.
void Navigator::popUntil(const std::function<bool(const Route&)>& stop) {
  while (!routes_.empty() && !stop(*routes_.back())) pop();
}

// The top route leaves as a normal pop, with didPop and a transition; one further down leaves with
// didRemove and without animation. An unknown route is ignored, whereas replace() throws.
void Navigator::removeRoute(const Route& route, RouteResult result) {
  if (!routes_.empty() && routes_.back().get() == &route) {
    pop(std::move(result));
    return;
  }
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const auto& r) { return r.get() == &route; });
  if (it == routes_.end()) return;
  std::unique_ptr<Route> removed = std::move(*it);
  const auto index = it - routes_.begin();
  routes_.erase(it);
  Route* below = index > 0 ? routes_[index - 1].get() : nullptr;
  for (auto* o : observers_) o->didRemove(*removed, below);
  detach(std::move(removed), std::move(result), false);
  changed_.emit();
}

bool Navigator::maybePop(RouteResult result) {
  // Works on a copy because an interceptor may unregister itself while it runs, as the one of
  // MenuLayer does by closing. One unregistered during this round can therefore still be called.
  auto interceptors = interceptors_;
  for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it)
    if (it->second && it->second()) return true;
  Route* route = top();
  if (route == nullptr) return false;
  if (route->popLocalHistory()) return true;
  if (!route->allowsBackPop()) return false;
  if (!canPop()) return false;
  pop(std::move(result));
  return true;
}

// Removal goes by id, since positions shift as others come and go. The token lets the returned
// object outlive the navigator without touching it.
BackInterceptor Navigator::addBackInterceptor(std::function<bool()> interceptor) {
  const std::uint64_t id = nextInterceptor_++;
  interceptors_.emplace_back(id, std::move(interceptor));
  LifeToken alive = life_.token();
  return BackInterceptor([this, alive, id] {
    if (!alive) return;
    interceptors_.erase(
        std::remove_if(interceptors_.begin(), interceptors_.end(), [id](const auto& e) { return e.first == id; }),
        interceptors_.end());
  });
}

std::vector<const Route*> Navigator::stack() const {
  std::vector<const Route*> out;
  for (const auto& r : routes_) out.push_back(r.get());
  return out;
}

// Searches the views, top route first: a widget of a dialog's frame outside its view, or of a
// route already leaving, gives null.
Route* Navigator::routeOf(const Gtk::Widget& widget) {
  auto* w = const_cast<GtkWidget*>(GTK_WIDGET(widget.gobj()));
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    Gtk::Widget* view = (*it)->view_.get();
    if (view == nullptr) continue;
    GtkWidget* v = GTK_WIDGET(view->gobj());
    if (w == v || gtk_widget_is_ancestor(w, v)) return it->get();
  }
  return nullptr;
}

// Compares addresses without reading through `route`, so it may be asked about a route that has
// already been deleted.
bool Navigator::contains(const Route* route) const {
  return std::any_of(routes_.begin(), routes_.end(), [route](const auto& r) { return r.get() == route; });
}

std::optional<std::string> Navigator::topRouteName() const {
  if (routes_.empty()) return std::nullopt;
  return routes_.back()->name();
}

}  // namespace lumarex::ui
