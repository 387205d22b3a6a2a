/*
 * Shared ground for the toolkit tests: builders for simple pages and dialogs, a collector for the
 * result of a push, and a fixture that owns the root. A test calls showRoot() first and then works
 * through nav(). Widgets get names derived from the page name so that tests can find them.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::testing {

// A page: a box named `name` holding a label with the same text.
inline std::unique_ptr<Gtk::Widget> makePage(const std::string& name) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_name(name);
  auto* label = Gtk::manage(new Gtk::Label(name));
  label->set_name(name + "-label");
  box->pack_start(*label, false, false);
  box->show_all();
  return box;
}

inline ui::RouteConfig page(const std::string& name) {
  ui::RouteConfig config;
  config.name = name;
  // The name is captured by copy because the navigator calls this after page() has returned.
  config.build = [name](ui::Route&) { return makePage(name); };
  return config;
}

// A dialog view: a small box with one button named `name`-button.
inline ui::RouteConfig dialog(const std::string& name, bool dismissible = true) {
  ui::RouteConfig config;
  config.kind = ui::RouteKind::dialog;
  config.dismissible = dismissible;
  config.build = [name](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->set_name(name);
    box->set_size_request(200, 100);
    auto* button = Gtk::manage(new Gtk::Button(name));
    button->set_name(name + "-button");
    box->pack_start(*button, true, true);
    box->show_all();
    return box;
  };
  return config;
}

// Collects the result of a push task as it finishes on the loop.
class PendingResult {
 public:
  // state_ is declared before task_ and so is already set when drive() receives it. The task
  // starts here and runs up to its first wait.
  explicit PendingResult(Task<ui::RouteResult> task) : task_(drive(std::move(task), state_)) { task_.start(); }
  bool done() const { return state_->done; }
  // Before done() is true this is just a default-constructed result.
  const ui::RouteResult& value() const { return state_->value; }
  template <typename T>
  std::optional<T> as() const {
    return ui::resultAs<T>(state_->value);
  }

 private:
  struct State {
    bool done = false;
    ui::RouteResult value;
  };
  // Static, with parameters taken by value, so the coroutine frame holds its own share of the
  // state and needs no pointer to the collector. The value is stored before the flag, so done
  // means that the value can be read.
  static Task<void> drive(Task<ui::RouteResult> task, std::shared_ptr<State> state) {
    state->value = co_await std::move(task);
    state->done = true;
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Task<void> task_;
};

class ToolkitTest : public UiTest {
 protected:
  void showRoot(int width = 800, int height = 600) {
    root_ = std::make_unique<ui::AppRoot>(key_);
    show(*root_, width, height);
  }
  // The base class tears down first, while the root it was given to show still exists. In a test
  // that never called showRoot() the reset does nothing.
  void TearDown() override {
    UiTest::TearDown();
    root_.reset();
  }
  // Requires showRoot() first, since root_ is null until then.
  ui::Navigator& nav() { return root_->navigator(); }

  // Declared before root_, so the key is destroyed after the root that was built with it.
  ui::NavigatorKey key_;
  std::unique_ptr<ui::AppRoot> root_;
};

}  // namespace lumarex::testing
