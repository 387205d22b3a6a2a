#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/testing/manual_time.hpp"
#include "toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

class SnackBarTest : public UiTest {};

TEST_F(SnackBarTest, ShowsOneAtATimeAndGoesAfterItsDuration) {
  ManualTime time;
  ui::NavigatorKey key;
  ui::AppRoot root(key, &time);
  root.navigator().setInitialRoute(page("/home"));
  show(root);

  ui::SnackBarHost* host = key.messenger();
  ASSERT_NE(host, nullptr);
  host->show({"First message", std::nullopt, {}, std::chrono::milliseconds(4000)});
  host->show({"Second message", std::string("Undo"), {}, std::chrono::milliseconds(2000)});
  flush();
  auto* text = findAs<Gtk::Label>("snack-bar-text");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(find("snack-bar")->get_visible());
  EXPECT_EQ(text->get_text(), "First message");
  EXPECT_FALSE(find("snack-bar-action")->get_visible());
  EXPECT_EQ(host->waiting(), 1u);

  time.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(text->get_text(), "First message");
  time.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(text->get_text(), "Second message");
  EXPECT_TRUE(find("snack-bar-action")->get_visible());

  time.advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_FALSE(find("snack-bar")->get_visible());
}

TEST_F(SnackBarTest, ActionRunsOnceAndHidesTheMessage) {
  ManualTime time;
  ui::AppRoot root({}, &time);
  root.navigator().setInitialRoute(page("/home"));
  show(root);
  int undone = 0;
  root.messages().show({"Moved", std::string("Undo"), [&] { ++undone; }, std::chrono::milliseconds(4000)});
  flush();
  auto* action = find("snack-bar-action");
  ASSERT_NE(action, nullptr);
  click(*action);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(root.messages().current(), nullptr);
}

TEST_F(SnackBarTest, MessageBarLetsClicksThroughToThePage) {
  ManualTime time;
  ui::AppRoot root({}, &time);
  int clicks = 0;
  ui::RouteConfig config;
  config.name = "/home";
  config.build = [&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto button = std::make_unique<Gtk::Button>("page button");
    button->set_name("page-button");
    button->signal_clicked().connect([&] { ++clicks; });
    return button;
  };
  root.navigator().setInitialRoute(config);
  show(root, 400, 300);
  root.messages().show({"Hello"});
  flush();
  // Top-left: far from the message at the bottom centre.
  clickAt(*find("page-button"), 20, 20);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace lumarex::testing
