#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/sigc++.h>

#include <functional>

#include "core/generation.hpp"

namespace lumarex::ui {

// A value that tells its listeners when it changes (and only then).
template <typename T>
class ValueNotifier {
 public:
  explicit ValueNotifier(T value) : value_(value) {}
  const T& value() const { return value_; }
  void set(T value) {
    if (value == value_) return;
    value_ = value;
    changed_.emit();
  }
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  T value_;
  sigc::signal<void()> changed_;
};

// Publishes to the widgets below it whether content has been scrolled under
// the header bar, and how far (the collapse fraction).
class ScrolledUnderScope : public Gtk::Box {
 public:
  explicit ScrolledUnderScope(Gtk::Widget& child);
  ~ScrolledUnderScope() override;

  ValueNotifier<bool>& scrolledUnder() { return scrolledUnder_; }
  ValueNotifier<double>& collapse() { return collapse_; }

  // The nearest scope at or above `widget`, or null.
  static ScrolledUnderScope* nearest(const Gtk::Widget& widget);

 private:
  ValueNotifier<bool> scrolledUnder_{false};
  ValueNotifier<double> collapse_{0.0};
};

// Follows the nearest scope of a widget as the widget moves in the tree and
// calls `changed` whenever the followed value changes (or the scope does).
class ScopeWatch {
 public:
  ScopeWatch(Gtk::Widget& widget, std::function<void()> changed);
  ~ScopeWatch();
  ScopeWatch(const ScopeWatch&) = delete;
  ScopeWatch& operator=(const ScopeWatch&) = delete;
  ScrolledUnderScope* scope() const { return scope_; }

 private:
  void rebind();
  Gtk::Widget& widget_;
  std::function<void()> changed_;
  ScrolledUnderScope* scope_ = nullptr;
  sigc::connection hierarchy_, flag_, fraction_;
};

namespace ScrolledUnder {
// The flag of the nearest scope; false without one.
bool of(const Gtk::Widget& widget);
}  // namespace ScrolledUnder

namespace ScrollCollapse {
// The collapse fraction of the nearest scope; 0 without one.
double of(const Gtk::Widget& widget);
}  // namespace ScrollCollapse

// Reports the scrolling of the nearest scroll view in `child` (the child
// itself, or the first one inside it) to the nearest scope: scrolled under
// past 1 pixel, collapse over the first 20. Other scroll views, and
// horizontal scrolling, play no part. Without a scope it does nothing.
class ScrolledUnderListener : public Gtk::Box {
 public:
  explicit ScrolledUnderListener(Gtk::Widget& child);

 private:
  void attach();
  void report();
  Gtk::ScrolledWindow* scrolled_ = nullptr;
  sigc::connection value_, metrics_;
};

// Placed in content that replaces other content under the same header: after
// its first frame on screen the header shows the unscrolled look again.
class ScrolledUnderReset : public Gtk::Box {
 public:
  explicit ScrolledUnderReset(Gtk::Widget& child);

 protected:
  void on_map() override;

 private:
  LifeGuard life_;
};

}  // namespace lumarex::ui
