/*
 * Carries the scroll position of a list to widgets elsewhere under the same scope. A listener
 * turns adjustment changes into a flag and a fraction and stores them in the nearest scope above
 * it, whose notifiers emit only on a real change. A ScopeWatch passes those signals on and follows
 * its widget to a new scope when the tree changes. Listener and watcher meet only if the same
 * scope is the nearest one for both.
 */
#include "ui/widgets/scrolled_under.hpp"

#include <gtkmm/adjustment.h>

#include <algorithm>
#include <limits>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

namespace {

// Depth first in child order, starting with the widget itself.
Gtk::ScrolledWindow* firstScrollView(Gtk::Widget& widget) {
  if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) return scrolled;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (container == nullptr) return nullptr;
  for (Gtk::Widget* child : container->get_children())
    if (auto* found = firstScrollView(*child)) return found;
  return nullptr;
}

}  // namespace

ScrolledUnderScope::ScrolledUnderScope(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("scrolled-under-scope");
  pack_start(child, true, true);
  child.show();
}

ScrolledUnderScope::~ScrolledUnderScope() = default;

// Starts at the widget itself and stops at the first hit, so an inner scope hides an outer one.
ScrolledUnderScope* ScrolledUnderScope::nearest(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w != nullptr; w = w->get_parent())
    if (auto* scope = dynamic_cast<const ScrolledUnderScope*>(w)) return const_cast<ScrolledUnderScope*>(scope);
  return nullptr;
}

// A single read that subscribes to nothing; a ScopeWatch is needed to hear of later changes.
bool ScrolledUnder::of(const Gtk::Widget& widget) {
  auto* scope = ScrolledUnderScope::nearest(widget);
  return scope != nullptr && scope->scrolledUnder().value();
}

double ScrollCollapse::of(const Gtk::Widget& widget) {
  auto* scope = ScrolledUnderScope::nearest(widget);
  return scope != nullptr ? scope->collapse().value() : 0.0;
}

ScopeWatch::ScopeWatch(Gtk::Widget& widget, std::function<void()> changed)
    : widget_(widget), changed_(std::move(changed)) {
  hierarchy_ = widget_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { rebind(); });
  // If the widget already has a scope, this calls `changed` from within the constructor, so
  // whatever the callback uses must exist by then.
  rebind();
}

ScopeWatch::~ScopeWatch() {
  // All three handlers capture `this` and must not outlive the watch.
  hierarchy_.disconnect();
  flag_.disconnect();
  fraction_.disconnect();
}

void ScopeWatch::rebind() {
  ScrolledUnderScope* scope = ScrolledUnderScope::nearest(widget_);
  // A move within the same scope keeps the connections and tells nobody.
  if (scope == scope_) return;
  flag_.disconnect();
  fraction_.disconnect();
  scope_ = scope;
  if (scope_ != nullptr) {
    flag_ = scope_->scrolledUnder().signal_changed().connect([this] { changed_(); });
    fraction_ = scope_->collapse().signal_changed().connect([this] { changed_(); });
  }
  // Also called when the scope is lost, so the follower can fall back to the values that hold
  // without one.
  changed_();
}

ScrolledUnderListener::ScrolledUnderListener(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(child, true, true);
  child.show();
  attach();
}

void ScrolledUnderListener::attach() {
  // Looked up once, during construction: the child must already contain its scroll view, as one
  // added later is not found.
  scrolled_ = firstScrollView(*get_children().front());
  if (scrolled_ == nullptr) return;
  auto adjustment = scrolled_->get_vadjustment();
  value_ = adjustment->signal_value_changed().connect([this] { report(); });
  // Covers changes of the range, such as content growing or shrinking, that need not move the
  // value.
  metrics_ = adjustment->signal_changed().connect([this] { report(); });
}

void ScrolledUnderListener::report() {
  // Looked up for each report, since the listener may have been moved to another scope.
  ScrolledUnderScope* scope = ScrolledUnderScope::nearest(*this);
  if (scope == nullptr || scrolled_ == nullptr) return;
  auto adjustment = scrolled_->get_vadjustment();
  const double offset = adjustment->get_value();
  // The flag uses the raw offset, the fraction the distance from the lower bound. With a lower
  // bound of 0, an offset of 0.5 gives false and 0.025, 5 gives true and 0.25, and 20 or more
  // gives true and 1.
  scope->scrolledUnder().set(offset > 1.0);
  const double past = std::clamp(offset - adjustment->get_lower(), 0.0, std::numeric_limits<double>::infinity());
  scope->collapse().set(std::clamp(past / 20.0, 0.0, 1.0));
}

ScrolledUnderReset::ScrolledUnderReset(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(child, true, true);
  child.show();
}

void ScrolledUnderReset::on_map() {
  Gtk::Box::on_map();
  LifeToken alive = life_.token();
  addPostFrameCallback(*this, [this, alive] {
    // By the time the callback runs the widget may be destroyed or unmapped; the token is tested
    // first because get_mapped() needs a living object.
    if (!alive || !get_mapped()) return;
    if (auto* scope = ScrolledUnderScope::nearest(*this)) {
      scope->scrolledUnder().set(false);
      scope->collapse().set(0.0);
    }
  });
}

}  // namespace lumarex::ui
