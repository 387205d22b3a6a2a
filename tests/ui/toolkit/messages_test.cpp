/*
 * Checks the message bar at the bottom of the root: queueing, timing, its action and dismiss
 * buttons, its layout in different looks and which clicks it leaves to the page. The tests build
 * their own root on a manual clock, so durations pass when a test advances the time and not by
 * waiting. Messages go in through the root's messenger, and the tests then look at the named
 * widgets, the current message and the number waiting. The clock is handed over by pointer and
 * declared before the root, so that it outlives it.
 */
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/testing/manual_time.hpp"
#include "l10n/app_localizations.hpp"
#include "toolkit_fixture.hpp"
#include "ui/support/looks.hpp"

namespace lumarex::testing {
namespace {

// Route "/home": one button "page-button" filling the page, counting its
// clicks in `clicks`.
ui::RouteConfig pageWithButtonCounting(int& clicks) {
  ui::RouteConfig config;
  config.name = "/home";
  // The counter is captured by reference through both lambdas, so the caller's variable has to
  // live as long as the page does.
  config.build = [&clicks](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto button = std::make_unique<Gtk::Button>("page button");
    button->set_name("page-button");
    button->signal_clicked().connect([&clicks] { ++clicks; });
    return button;
  };
  return config;
}

class SnackBarTest : public UiTest {};

TEST_F(SnackBarTest, ShowsOneAtATimeAndGoesAfterItsDuration) {
  ManualTime time;
  ui::NavigatorKey key;
  ui::AppRoot root(key, &time);
  root.navigator().setInitialRoute(page("/home"));
  show(root);

  // The messenger is reached through the key, which has one because the root above was built with
  // it.
  ui::SnackBarHost* host = key.messenger();
  ASSERT_NE(host, nullptr);
  host->show({"First message", std::nullopt, {}, std::chrono::milliseconds(4000)});
  // Queued behind the first message. Its 2000 ms begin when it is shown, at 4000, and not here.
  host->show({"Second message", std::string("Undo"), {}, std::chrono::milliseconds(2000)});
  flush();
  auto* text = findAs<Gtk::Label>("snack-bar-text");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(find("snack-bar")->get_visible());
  EXPECT_EQ(text->get_text(), "First message");
  // The action button is part of the bar even when a message has no action; it is hidden, not
  // missing.
  EXPECT_FALSE(find("snack-bar-action")->get_visible());
  // Counts what is queued and leaves out the message on show.
  EXPECT_EQ(host->waiting(), 1u);

  // Stops one millisecond short of the 4000, so the next step tests the exact end of the duration.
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
  // No time was advanced, so it is the click and not the duration that ended the message.
  EXPECT_EQ(root.messages().current(), nullptr);
}

// An offer stays past its duration until the user dismisses it, takes its
// action, or the outcome of an action replaces it; the next message waits
// behind it, and an ordinary message has no dismiss button.
TEST_F(SnackBarTest, APersistentMessageStaysUntilDismissedOrReplaced) {
  ManualTime time;
  ui::AppRoot root({}, &time);
  root.localeScope().setLocale("de");
  root.navigator().setInitialRoute(page("/home"));
  show(root);
  ui::SnackBarHost& host = root.messages();
  // Still given a duration of 8 seconds, so that the test can show that persistent overrides it.
  const auto offer = [](std::string text) {
    return ui::SnackBar{.text = std::move(text),
                        .actionLabel = std::string("See them"),
                        .duration = std::chrono::milliseconds(8000),
                        .persistent = true};
  };
  // Looked up before a message is shown: the parts of the bar exist from the start and are reused
  // from message to message.
  auto* text = findAs<Gtk::Label>("snack-bar-text");
  auto* dismiss = find("snack-bar-dismiss");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(dismiss, nullptr);

  host.show(offer("First offer"));
  host.show({"Afterwards", std::nullopt, {}, std::chrono::milliseconds(4000)});
  flush();
  // Far beyond the 8 seconds of the offer and the 4 of the message behind it. Neither may run out:
  // the offer stays and the other has not started.
  time.advance(std::chrono::minutes(5));
  flush();
  EXPECT_EQ(text->get_text(), "First offer");
  EXPECT_TRUE(dismiss->get_visible());
  EXPECT_EQ(dismiss->get_tooltip_text(), lookupAppLocalizations("de").closeAction());
  expectCleanLayout();

  click(*dismiss);
  EXPECT_EQ(text->get_text(), "Afterwards");
  EXPECT_FALSE(dismiss->get_visible());
  // The full 4 seconds are still due after five minutes in the queue, because the time counts from
  // the moment a message is shown.
  time.advance(std::chrono::milliseconds(4000));
  EXPECT_EQ(host.current(), nullptr);

  host.show(offer("Second offer"));
  flush();
  time.advance(std::chrono::minutes(5));
  ASSERT_NE(host.current(), nullptr);
  // Takes the place of the message on show, even a persistent one, where show would have queued
  // this text behind it.
  host.showInstead({"Deleted Garden."});
  EXPECT_EQ(text->get_text(), "Deleted Garden.");
  EXPECT_EQ(host.waiting(), 0u);
}

class PersistentSnackBarLook : public UiTest, public ::testing::WithParamInterface<Look> {};

// The offer after start as it shows: its text, its action and the dismiss
// button on one line, nothing cut off.
TEST_P(PersistentSnackBarLook, TheOfferShowsWholeWithItsDismissButton) {
  // Declared before the root, so the theme is in place when the widgets are built and goes after
  // they are destroyed.
  ThemedLook look(GetParam().theme());
  ManualTime time;
  ui::AppRoot root({}, &time);
  root.localeScope().setLocale(GetParam().language);
  root.navigator().setInitialRoute(page("/home"));
  show(root, 900, 400);
  const AppLocalizations& texts = lookupAppLocalizations(GetParam().language);
  root.messages().show({.text = texts.onThisDayPromptBody(3),
                        .actionLabel = texts.onThisDayPromptAction(),
                        .duration = std::chrono::milliseconds(8000),
                        .persistent = true});
  // The layout can be judged once the button is mapped; before that it has no proper allocation.
  ASSERT_TRUE(pumpUntil([&] { return find("snack-bar-dismiss")->get_mapped(); }));
  waitForFrame();
  expectCleanLayout();
  // The look is part of the file name, so the pictures of the different looks do not overwrite
  // each other.
  savePng(snapshot(&root), "snack-bar-persistent-" + ::testing::PrintToString(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Looks, PersistentSnackBarLook, everyLook(), lookName);

class LongWordSnackBarLook : public UiTest, public ::testing::WithParamInterface<Look> {};

// A message with a word longer than the window (a deep path, a text of the
// service) breaks inside the bar, which stays inside the window.
TEST_P(LongWordSnackBarLook, ALongWordWrapsInsideTheWindow) {
  ThemedLook look(GetParam().theme());
  ManualTime time;
  ui::AppRoot root({}, &time);
  root.localeScope().setLocale(GetParam().language);
  root.navigator().setInitialRoute(page("/home"));
  show(root, 600, 400);
  // 300 letters without a space cannot fit into 600 pixels at a readable size, so wrapping between
  // words alone would not be enough.
  const std::string path = "/home/ana/" + std::string(300, 'M') + "/IMG_0001.jpg";
  root.messages().show({.text = "Could not copy " + path, .duration = std::chrono::milliseconds(8000)});
  Gtk::Widget* bar = find("snack-bar");
  ASSERT_TRUE(pumpUntil([&] { return bar->get_mapped(); }));
  waitForFrame();
  // A label that cannot break the word would ask for its full width and push the bar beyond the
  // window.
  EXPECT_LE(bar->get_allocated_width(), 600);
  expectCleanLayout();
  savePng(snapshot(&root), "snack-bar-long-word-" + ::testing::PrintToString(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Looks, LongWordSnackBarLook, everyLook(), lookName);

// A message of several lines takes the clicks only where it shows: the page
// right above it still gets them.
TEST_F(SnackBarTest, ALongMessageTakesNoClicksAboveIt) {
  ManualTime time;
  ui::AppRoot root({}, &time);
  int clicks = 0;
  root.navigator().setInitialRoute(pageWithButtonCounting(clicks));
  show(root, 600, 500);
  // One text wraps between its words, the other has to be broken inside a word; both make the bar
  // taller than a single line may need.
  for (const std::string& text : {std::string("Lumarex could not complete that storage action right now."),
                                  "/home/ana/" + std::string(300, 'M')}) {
    SCOPED_TRACE(text);
    // Replaces the message of the round before; show would queue the second text, and the first
    // would be measured twice.
    root.messages().showInstead({.text = text});
    Gtk::Widget* bar = find("snack-bar");
    ASSERT_TRUE(pumpUntil([&] { return bar->get_mapped(); }));
    waitForFrame();
    int x = 0;
    int top = 0;
    // Turns the bar's own origin into root coordinates, so `top` is the height at which the bar
    // begins.
    bar->translate_coordinates(root, 0, 0, x, top);
    // Keeps the click at top - 10 well inside the window.
    ASSERT_GT(top, 20);
    // The count goes on through both rounds, so the check is for one more click and not for a
    // fixed number.
    const int before = clicks;
    // Just above the bar, in its column.
    clickAt(*find("page-button"), 300, top - 10);
    EXPECT_EQ(clicks, before + 1);
  }
}

TEST_F(SnackBarTest, MessageBarLetsClicksThroughToThePage) {
  ManualTime time;
  ui::AppRoot root({}, &time);
  int clicks = 0;
  root.navigator().setInitialRoute(pageWithButtonCounting(clicks));
  show(root, 400, 300);
  root.messages().show({"Hello"});
  flush();
  // Top-left: far from the message at the bottom centre.
  clickAt(*find("page-button"), 20, 20);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace lumarex::testing
