/*
 * Runs the WindowChrome client against a FakeHost that plays the runner on one method channel.
 * init() asks getState once, and the answer decides the rest: a map connects the client and
 * becomes its value, an error or an unserved channel leaves it neutral, null leaves it waiting for
 * a stateChanged call, and a plain number makes init() throw. Once connected, operations go out as
 * method calls, and an incoming stateChanged replaces the value, with a signal only if it differs.
 * The first tests cover reading, comparing and printing the state by itself.
 */
#include "services/window_chrome/window_chrome.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "engine/testing/fake_host.hpp"
#include "engine/value_text.hpp"

namespace lumarex {
namespace {

using engine::FakeHost;
using engine::MethodCall;
using engine::MethodResultHandle;
using engine::parseValue;
using engine::Value;

constexpr const char* kChannel = "app.lumarex/window_chrome";

// Drives a task on the main loop; fails the test instead of hanging.
template <typename T>
T finish(Task<T> task) {
  // An exception thrown inside the task comes out of finish(), which the EXPECT_THROW checks on
  // init() rely on.
  task.start();
  EXPECT_TRUE(FakeHost::runUntil([&] { return task.done(); }, 3000)) << "the task did not finish";
  return task.result();
}

// A connected state with three buttons the app draws itself. "maximized" is false here so that a
// test can flip it and get a state that differs in one field.
Value gnomeState() {
  return parseValue(
      R"({"customFrame": true, "buttonSide": "right", "nativeButtons": false, "buttonsInset": 0.0,)"
      R"( "buttons": ["minimize", "maximize", "close"], "fullScreen": false, "maximized": false, "active": true,)"
      R"( "translucencyAvailable": false})");
}

std::vector<std::string> methods(const FakeHost& host) {
  std::vector<std::string> names;
  for (const MethodCall& call : host.calls(kChannel)) names.push_back(call.method);
  return names;
}

// A runner that answers every call: getState with `state`, the rest with null.
void serveRunner(FakeHost& host, Value state) {
  // The handler outlives this function, so it holds its own copy of the state, and each getState
  // gets the same answer.
  host.serve(kChannel, [state](const MethodCall& call, MethodResultHandle result) {
    if (call.method == "getState") {
      result.success(state);
    } else if (call.method == "showSystemMenu") {
      // showSystemMenu() hands this value back as its own result, so it needs a real true: null
      // would read as false.
      result.success(Value(true));
    } else {
      result.success();
    }
  });
}

TEST(WindowChromeStateTest, ReadsFrameStateMaps) {
  struct Case {
    const char* map;
    const char* expected;
  };
  // Each map is read and written back, so the expected text has all nine keys in toMap's order
  // whatever the input held. A value of the wrong type or an unknown name gives the default: 1 is
  // not a bool, "Left" does not match "left", and "active" falls back to true, unlike the other
  // flags. In the button list, repeats and unknown entries are dropped and the rest keep their
  // order, so close, close, help becomes close. An integer inset of 90 is accepted as 90.0.
  const Case cases[] = {
      {"{}",
       R"({"customFrame": false, "buttonSide": "none", "nativeButtons": false, "buttonsInset": 0.0, "buttons": [],)"
       R"( "fullScreen": false, "maximized": false, "active": true, "translucencyAvailable": false})"},
      {R"({"customFrame": 1, "active": "no", "buttonSide": "Left", "buttons": ["close", "close", "help"]})",
       R"({"customFrame": false, "buttonSide": "none", "nativeButtons": false, "buttonsInset": 0.0,)"
       R"( "buttons": ["close"], "fullScreen": false, "maximized": false, "active": true,)"
       R"( "translucencyAvailable": false})"},
      {R"({"customFrame": true, "active": false, "buttonSide": "left", "nativeButtons": true, "buttonsInset": 90,)"
       R"( "buttons": ["maximize", 3, "minimize"], "fullScreen": true, "maximized": true,)"
       R"( "translucencyAvailable": true})",
       R"({"customFrame": true, "buttonSide": "left", "nativeButtons": true, "buttonsInset": 90.0,)"
       R"( "buttons": ["maximize", "minimize"], "fullScreen": true, "maximized": true, "active": false,)"
       R"( "translucencyAvailable": true})"},
      {R"({"buttonsInset": -5.0, "buttons": "close"})",
       R"({"customFrame": false, "buttonSide": "none", "nativeButtons": false, "buttonsInset": 0.0, "buttons": [],)"
       R"( "fullScreen": false, "maximized": false, "active": true, "translucencyAvailable": false})"},
      {R"({"buttonsInset": "12"})",
       R"({"customFrame": false, "buttonSide": "none", "nativeButtons": false, "buttonsInset": 0.0, "buttons": [],)"
       R"( "fullScreen": false, "maximized": false, "active": true, "translucencyAvailable": false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::formatValue(WindowChromeState::fromMap(parseValue(c.map)).toMap()), c.expected) << c.map;
  }
  // Infinity and NaN cannot be written in JSON, so these maps are built directly. NaN needs its
  // own case because a comparison such as "below zero" is false for it and would let it through.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 0.0, -5.0}) {
    Value map = Value::map({{"buttonsInset", bad}});
    EXPECT_EQ(WindowChromeState::fromMap(map).buttonsInset, 0.0) << bad;
  }
  EXPECT_EQ(WindowChromeState::fromMap(Value("not a map")), WindowChromeState());
}

TEST(WindowChromeStateTest, EqualityHashAndText) {
  WindowChromeState a = WindowChromeState::fromMap(gnomeState());
  WindowChromeState b = WindowChromeState::fromMap(gnomeState());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_TRUE(a.drawsButtons());
  b.buttons = {WindowButton::close, WindowButton::maximize, WindowButton::minimize};
  EXPECT_NE(a, b) << "buttons compare in order";
  // fromMap turns NaN into 0.0, so the field is set by hand. Equality follows floating-point
  // rules, where NaN differs from itself.
  WindowChromeState nan;
  nan.buttonsInset = std::nan("");
  EXPECT_NE(nan, nan);
  EXPECT_EQ(WindowChromeState().toString(),
            "WindowChromeState({\"customFrame\": false, \"buttonSide\": \"none\", \"nativeButtons\": false, "
            "\"buttonsInset\": 0.0, \"buttons\": [], \"fullScreen\": false, \"maximized\": false, \"active\": true, "
            "\"translucencyAvailable\": false})");
  EXPECT_EQ(toString(WindowButtonSide::right), "WindowButtonSide.right");
  EXPECT_EQ(toString(WindowButton::minimize), "WindowButton.minimize");
  WindowChromeState native = a;
  native.nativeButtons = true;
  EXPECT_FALSE(native.drawsButtons());
}

TEST(WindowChromeTest, ServedRunnerConnectsFollowsStateAndForwardsOperations) {
  FakeHost host;
  serveRunner(host, gnomeState());
  WindowChrome chrome;
  int notified = 0;
  chrome.signal_changed().connect([&] { ++notified; });

  // Both tasks exist before either starts, so the second init() joins while the first may still be
  // waiting. The third, further down, comes after the end. All three must share one getState.
  Task<void> first = chrome.init();
  Task<void> second = chrome.init();
  first.start();
  second.start();
  ASSERT_TRUE(FakeHost::runUntil([&] { return first.done() && second.done(); }));
  first.result();
  second.result();
  finish(chrome.init());
  EXPECT_TRUE(chrome.connected());
  EXPECT_EQ(methods(host), std::vector<std::string>{"getState"}) << "the exchange runs once";
  EXPECT_EQ(chrome.value(), WindowChromeState::fromMap(gnomeState()));
  // The single signal is the step from the default state to the runner's; the two other init()
  // calls add none.
  EXPECT_EQ(notified, 1);

  // An equal state notifies no one; a different one does.
  host.invokeMethod(kChannel, "stateChanged", gnomeState());
  // No answer callback is passed, so flush() delivers what is pending. Without it the count could
  // still be 1 merely because the call had not arrived.
  FakeHost::flush();
  EXPECT_EQ(notified, 1);
  Value maximized = gnomeState();
  // The binding is a reference, so the assignment changes the map itself.
  for (auto& [key, value] : maximized.as<engine::ValueMap>()) {
    if (key == Value("maximized")) value = true;
  }
  // Stays empty until the client answers, which tells "not answered yet" from "answered with
  // null".
  std::optional<engine::MethodResult> answer;
  host.invokeMethod(kChannel, "stateChanged", maximized, [&](engine::MethodResult r) { answer = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->isSuccess());
  EXPECT_TRUE(answer->value.isNull());
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(chrome.value().maximized);

  // Any other incoming call is answered with null and changes nothing.
  answer.reset();
  host.invokeMethod(kChannel, "somethingElse", Value(1), [&](engine::MethodResult r) { answer = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->isSuccess());
  EXPECT_EQ(notified, 2);

  finish(chrome.minimize());
  finish(chrome.toggleMaximize());
  finish(chrome.close());
  finish(chrome.startDrag());
  finish(chrome.titleBarDoubleClick());
  EXPECT_TRUE(finish(chrome.showSystemMenu(12.5, 40)));
  EXPECT_EQ(methods(host), (std::vector<std::string>{"getState", "minimize", "toggleMaximize", "close", "startDrag",
                                                     "titleBarDoubleClick", "showSystemMenu"}));
  // Both coordinates travel as doubles: the integer 40 is expected as 40.0.
  EXPECT_EQ(host.calls(kChannel).back().arguments, parseValue(R"({"x": 12.5, "y": 40.0})"));
  // Index 0 is getState, so index 1 is minimize, which carries no arguments.
  EXPECT_TRUE(host.calls(kChannel)[1].arguments.isNull());
}

TEST(WindowChromeTest, UnservedChannelLeavesEverythingNeutral) {
  FakeHost host;
  WindowChrome chrome;
  // Called before init() and with nobody serving the channel, this must still complete rather than
  // wait for a connection.
  finish(chrome.setAppearance(Brightness::dark, false));
  finish(chrome.init());
  EXPECT_FALSE(chrome.connected());
  EXPECT_EQ(chrome.value(), WindowChromeState());
  finish(chrome.minimize());
  finish(chrome.toggleMaximize());
  finish(chrome.close());
  finish(chrome.startDrag());
  finish(chrome.titleBarDoubleClick());
  EXPECT_FALSE(finish(chrome.showSystemMenu(1, 2)));
  finish(chrome.setAppearance(Brightness::light, true));

  // Served from now on, but the client gave up for good: no handler, no calls.
  serveRunner(host, gnomeState());
  host.invokeMethod(kChannel, "stateChanged", gnomeState());
  FakeHost::flush();
  finish(chrome.init());
  finish(chrome.close());
  EXPECT_FALSE(chrome.connected());
  // The channel is served by now, so a second getState or a close would have been recorded. An
  // empty list shows that neither was sent.
  EXPECT_TRUE(methods(host).empty());
}

TEST(WindowChromeTest, NoHostAtAllIsUnservedToo) {
  // With no FakeHost object, the static runUntil in finish() still drives the loop, and the calls
  // must complete as unserved instead of staying open.
  WindowChrome chrome;
  finish(chrome.init());
  EXPECT_FALSE(chrome.connected());
  EXPECT_FALSE(finish(chrome.showSystemMenu(0, 0)));
}

TEST(WindowChromeTest, PlatformErrorsAreSwallowed) {
  FakeHost host;
  host.serve(kChannel, [](const MethodCall&, MethodResultHandle result) { result.error("failed", "no window"); });
  WindowChrome chrome;
  finish(chrome.init());
  EXPECT_FALSE(chrome.connected()) << "an error on getState is a runner without the channel";
  EXPECT_EQ(chrome.value(), WindowChromeState());

  // Connected, then every operation fails on the runner's side.
  FakeHost other;
  bool failing = false;
  // The flag is read at each call, so the same handler can let getState connect the client and
  // then fail the operations after it.
  other.serve(kChannel, [&](const MethodCall& call, MethodResultHandle result) {
    if (call.method == "getState") return result.success(gnomeState());
    if (failing) return result.error("failed");
    if (call.method == "showSystemMenu") return result.success(Value());
    result.success();
  });
  WindowChrome served;
  finish(served.init());
  ASSERT_TRUE(served.connected());
  EXPECT_FALSE(finish(served.showSystemMenu(1, 1))) << "null counts as false";
  failing = true;
  // A copy, to compare with later: a failed operation must leave the last known state as it was.
  WindowChromeState before = served.value();
  finish(served.minimize());
  finish(served.close());
  EXPECT_FALSE(finish(served.showSystemMenu(1, 1)));
  EXPECT_EQ(served.value(), before);
}

TEST(WindowChromeTest, NullStateWaitsForStateChanged) {
  FakeHost host;
  // Null is a success without a state, unlike the error above: the client is not connected, but it
  // keeps listening.
  host.serve(kChannel, [](const MethodCall&, MethodResultHandle result) { result.success(); });
  WindowChrome chrome;
  finish(chrome.setAppearance(Brightness::dark, true));
  finish(chrome.init());
  EXPECT_FALSE(chrome.connected());
  EXPECT_EQ(methods(host), std::vector<std::string>{"getState"});
  finish(chrome.close());
  EXPECT_EQ(methods(host), std::vector<std::string>{"getState"}) << "unconnected: nothing sent";

  host.invokeMethod(kChannel, "stateChanged", Value("not a map"));
  // fromMap would read this text as the default state, so the client has to reject it earlier:
  // only a real map may connect it.
  FakeHost::flush();
  EXPECT_FALSE(chrome.connected());
  host.invokeMethod(kChannel, "stateChanged", gnomeState());
  ASSERT_TRUE(FakeHost::runUntil([&] { return chrome.connected(); }));
  EXPECT_TRUE(chrome.value().drawsButtons());
  finish(chrome.close());
  // The exact list also shows that no setAppearance has gone out by now, although one was given
  // before init(). Connecting through stateChanged differs here from connecting through init().
  EXPECT_EQ(methods(host), (std::vector<std::string>{"getState", "close"}));
}

TEST(WindowChromeTest, MalformedStateAnswerFailsTheStart) {
  FakeHost host;
  host.serve(kChannel, [](const MethodCall&, MethodResultHandle result) { result.success(Value(3)); });
  WindowChrome chrome;
  EXPECT_THROW(finish(chrome.init()), WindowChromeAnswerError);
  EXPECT_THROW(finish(chrome.init()), WindowChromeAnswerError) << "the one outcome is shared";
  // Two init() calls but one getState: the second throws the stored outcome without asking the
  // runner again.
  EXPECT_EQ(methods(host).size(), 1u);
}

TEST(WindowChromeTest, AppearanceIsSentOnceConnectedAndOnlyWhenChanged) {
  FakeHost host;
  bool failAppearance = false;
  host.serve(kChannel, [&](const MethodCall& call, MethodResultHandle result) {
    if (call.method == "getState") return result.success(gnomeState());
    if (failAppearance) return result.error("failed");
    result.success();
  });
  WindowChrome chrome;
  // Two appearances are given before the connection. Only the later one, dark and translucent, is
  // sent, right after getState.
  finish(chrome.setAppearance(Brightness::light, false));
  finish(chrome.setAppearance(Brightness::dark, true));
  EXPECT_TRUE(host.calls(kChannel).empty()) << "nothing before the connection";
  finish(chrome.init());
  // An ASSERT, because the next line indexes the second call and needs it to exist.
  ASSERT_EQ(methods(host), (std::vector<std::string>{"getState", "setAppearance"}));
  EXPECT_EQ(host.calls(kChannel)[1].arguments, parseValue(R"({"brightness": "dark", "translucent": true})"));

  finish(chrome.setAppearance(Brightness::dark, true));
  EXPECT_EQ(host.calls(kChannel).size(), 2u) << "the same appearance is sent once";

  failAppearance = true;
  // The host records a call even when it answers with an error, so the count goes from 2 to 3. The
  // failed appearance does not count as sent, and repeating the same arguments below makes a
  // fourth call.
  finish(chrome.setAppearance(Brightness::light, false));
  EXPECT_EQ(host.calls(kChannel).size(), 3u);
  failAppearance = false;
  finish(chrome.setAppearance(Brightness::light, false));
  ASSERT_EQ(host.calls(kChannel).size(), 4u) << "sent again after the failure";
  EXPECT_EQ(host.calls(kChannel)[3].arguments, parseValue(R"({"brightness": "light", "translucent": false})"));
}

TEST(WindowChromeTest, TheProcessWideClientIsOne) {
  EXPECT_EQ(&WindowChrome::instance(), &WindowChrome::instance());
  // Holds because the tests here use local clients. A test that connected the shared instance
  // would carry its state into this check.
  EXPECT_EQ(WindowChrome::instance().value(), WindowChromeState());
}

}  // namespace
}  // namespace lumarex
