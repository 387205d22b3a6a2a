#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "providers/neighbours/media_view_count_sink.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"

namespace lumarex::testing {

// A screen as a page of its own, as the home screen's content holds it.
class ScreenPage : public Gtk::Box {
 public:
  explicit ScreenPage(std::unique_ptr<Gtk::Widget> screen) : screen_(std::move(screen)) {
    pack_start(*screen_, true, true);
    show_all();
  }
  ~ScreenPage() override { remove(*screen_); }
  Gtk::Widget& screen() { return *screen_; }

 private:
  std::unique_ptr<Gtk::Widget> screen_;
};

class NoViewCounts final : public MediaViewCountSink {
 public:
  void recordView(const std::string&) override {}
};

// The app root over a real library, with one screen pushed as a route of
// its own over home.
class ScreenRouteTest : public MediaActionsTest {
 protected:
  // Pushes the route `name` with the screen `build` makes as its page, and
  // waits until it is built.
  template <typename Screen>
  Screen& mountScreen(const std::string& name, std::function<std::unique_ptr<Screen>()> build) {
    Screen* made = nullptr;
    ui::RouteConfig config;
    config.name = name;
    config.build = [&made, build](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto screen = build();
      made = screen.get();
      return std::make_unique<ScreenPage>(std::move(screen));
    };
    pending = nav().push(std::move(config));
    EXPECT_TRUE(pumpUntil([&] { return made != nullptr; }));
    mounted = true;
    return *made;
  }
  // Takes the screen's route away again, if one is mounted.
  void closeScreen() {
    if (!mounted) return;
    nav().removeRoute(*nav().top());
    flush();
    mounted = false;
  }

  Task<ui::RouteResult> pending;
  bool mounted = false;
};

}  // namespace lumarex::testing
