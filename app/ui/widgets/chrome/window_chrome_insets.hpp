#pragma once

#include <gtkmm/box.h>
#include <sigc++/sigc++.h>

#include <functional>

#include "services/window_chrome/window_chrome.hpp"
#include "services/window_chrome/window_chrome_inset_data.hpp"

namespace lumarex::ui {

// A scope that makes the inset data (and the chrome client it came from)
// available to every widget below it.
class WindowChromeInsets : public Gtk::Box {
 public:
  explicit WindowChromeInsets(WindowChromeInsetData data = {}, WindowChrome* chrome = nullptr);

  // Holds `child` (not owned), filling the scope.
  void setChild(Gtk::Widget* child);
  Gtk::Widget* child() const { return child_; }

  const WindowChromeInsetData& data() const { return data_; }
  // Tells the dependents when the data differs from the old.
  void setData(const WindowChromeInsetData& data);
  WindowChrome& chrome() const { return chrome_ ? *chrome_ : WindowChrome::instance(); }
  void setChrome(WindowChrome* chrome) { chrome_ = chrome; }

  sigc::signal<void()>& signal_data_changed() { return changed_; }

  // The nearest scope above `widget` (not `widget` itself), or null.
  static WindowChromeInsets* scopeAbove(const Gtk::Widget& widget);
  // The data of the nearest scope above `widget`; none without one.
  static WindowChromeInsetData of(const Gtk::Widget& widget);
  // The chrome client of the nearest scope, else the process-wide one.
  static WindowChrome& chromeOf(const Gtk::Widget& widget);

 private:
  WindowChromeInsetData data_;
  WindowChrome* chrome_;
  Gtk::Widget* child_ = nullptr;
  sigc::signal<void()> changed_;
};

// Follows the nearest scope above `owner`: calls `onChange` with the data
// whenever the widget moves to another scope or the scope's data changes.
class InsetsWatcher : public sigc::trackable {
 public:
  InsetsWatcher(Gtk::Widget& owner, std::function<void(const WindowChromeInsetData&)> onChange);
  ~InsetsWatcher();
  InsetsWatcher(const InsetsWatcher&) = delete;
  InsetsWatcher& operator=(const InsetsWatcher&) = delete;

  const WindowChromeInsetData& data() const { return data_; }
  // Looks for the scope again (after the widget was placed).
  void rescan();

 private:
  void update();

  Gtk::Widget& owner_;
  std::function<void(const WindowChromeInsetData&)> onChange_;
  WindowChromeInsets* scope_ = nullptr;
  sigc::connection scopeChanged_;
  WindowChromeInsetData data_;
  bool reported_ = false;
};

// Re-publishes the insets in scope with the left or the right width cleared,
// for a part of the window that touches only one edge.
class WindowChromeInsetsOverride : public WindowChromeInsets {
 public:
  WindowChromeInsetsOverride(bool ignoreLeft, bool ignoreRight, Gtk::Widget* child = nullptr);

 private:
  bool ignoreLeft_;
  bool ignoreRight_;
  InsetsWatcher watcher_;
};

}  // namespace lumarex::ui
