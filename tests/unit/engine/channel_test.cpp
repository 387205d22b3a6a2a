/*
 * Checks method calls between an app and its host in both directions, with a fake host that is the
 * current one while it lives. Sending only queues a call: handlers and replies run in later steps,
 * which the tests drive with runUntil or flush before they read any result. A handler receives a
 * handle for its one answer and may use it at once, keep it or drop it. Further tests cover
 * malformed bytes, coroutines, a missing or replaced host, and the host table's version check.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/task.hpp"
#include "engine/app_host.hpp"
#include "engine/method_channel.hpp"
#include "engine/testing/fake_host.hpp"
#include "engine/value_text.hpp"

namespace lumarex::engine {
namespace {

// The app's end of every test: a channel over whatever host is current.
MethodChannel appChannel(const std::string& name) {
  return MethodChannel(appMessenger(), name);
}

TEST(ChannelTest, CallsAndRepliesArriveInOrderAsLaterSteps) {
  FakeHost host;
  std::vector<std::string> seen;
  host.serve("test/order", [&](const MethodCall& call, MethodResultHandle result) {
    seen.push_back(call.method);
    result.success(call.arguments);
  });
  auto channel = appChannel("test/order");
  std::vector<std::int64_t> replies;
  for (int i = 0; i < 5; ++i) {
    // A call without a reply callback is queued between the second and third calls that have one,
    // which shows that both kinds share one order.
    if (i == 2) channel.invokeMethod("oneWay");
    channel.invokeMethod("call", Value(i), [&](MethodResult r) { replies.push_back(r.value.as<std::int64_t>()); });
  }
  EXPECT_TRUE(seen.empty()) << "delivered inside the send";
  ASSERT_TRUE(FakeHost::runUntil([&] { return replies.size() == 5; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"call", "call", "oneWay", "call", "call", "call"}));
  EXPECT_EQ(replies, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(ChannelTest, HandlerMayAnswerLater) {
  FakeHost host;
  std::optional<MethodResultHandle> parked;
  // Moving the handle out keeps the call open after the handler returns; left in the parameter, it
  // would be dropped and answered there.
  host.serve("test/later", [&](const MethodCall&, MethodResultHandle result) { parked.emplace(std::move(result)); });
  std::optional<MethodResult> reply;
  appChannel("test/later").invokeMethod("wait", Value(), [&](MethodResult r) { reply = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return parked.has_value(); }));
  // Lets everything already queued run, so that a reply sent too early would show up in the next
  // check.
  FakeHost::flush();
  EXPECT_FALSE(reply.has_value());
  parked->error("busy", std::string("try again"), Value(3));
  parked->success(Value(1));  // a second answer is ignored
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  ASSERT_TRUE(reply->isError());
  EXPECT_EQ(reply->errorCode, "busy");
  EXPECT_EQ(reply->errorMessage, std::optional<std::string>("try again"));
  EXPECT_EQ(reply->errorDetails, Value(3));
}

TEST(ChannelTest, DroppedHandleAnswersNotImplemented) {
  FakeHost host;
  // The handle ends unanswered when the handler returns, and that end itself sends the answer, so
  // the caller is not left waiting.
  host.serve("test/drop", [](const MethodCall&, MethodResultHandle) {});
  std::optional<MethodResult> reply;
  appChannel("test/drop").invokeMethod("any", Value(), [&](MethodResult r) { reply = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isNotImplemented());
}

// Takes the blocks that a host freed last, so reading what the host left
// behind finds zeros instead of its old contents. Keep them while it matters.
std::vector<std::unique_ptr<std::array<std::uint8_t, sizeof(HostBridge)>>> takeFreedHostBlocks() {
  std::vector<std::unique_ptr<std::array<std::uint8_t, sizeof(HostBridge)>>> blocks;
  // The blocks have the size of HostBridge because an allocator tends to reuse freed memory for
  // requests of the same size. Holding all of them at once reaches further back than the block
  // freed last.
  for (int i = 0; i < 64; ++i) {
    blocks.push_back(std::make_unique<std::array<std::uint8_t, sizeof(HostBridge)>>());
    blocks.back()->fill(0);
  }
  return blocks;
}

TEST(ChannelTest, HandleKeptPastItsHostCanStillBeAnsweredOrDropped) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "answered" : "dropped");
    std::optional<MethodResultHandle> kept;
    // Made outside the inner scope, so the channel and the kept handle both outlive the host.
    auto channel = appChannel("test/kept");
    {
      FakeHost host;
      channel.setMethodCallHandler([&](const MethodCall&, MethodResultHandle r) { kept.emplace(std::move(r)); });
      host.invokeMethod("test/kept", "hold", Value(), [](MethodResult) {});
      ASSERT_TRUE(FakeHost::runUntil([&] { return kept.has_value(); }));
    }
    // Has to come after the host is gone and before the handle is used. The blocks stay allocated
    // until the end of the pass, so the flush below runs with them in place too.
    auto blocks = takeFreedHostBlocks();
    if (answer) {
      kept->success(Value(1));
      EXPECT_TRUE(kept->answered());
    }
    // In the pass that did not answer, this is the drop under test: the handle would now reply
    // "not implemented" to a host that no longer exists. In the other pass it has already
    // answered.
    kept.reset();
    FakeHost::flush();
  }
}

TEST(ChannelTest, UnservedChannelAnswersNotImplementedAndDropsMessages) {
  FakeHost host;
  std::optional<MethodResult> reply;
  auto channel = appChannel("test/nobody");
  channel.invokeMethod("oneWay", Value(1));
  // Calls keep their order, so the reply to this one also shows that the one-way call before it
  // has been dealt with.
  channel.invokeMethod("call", Value(), [&](MethodResult r) { reply = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isNotImplemented());
  // A handler installed afterwards sees nothing of what was sent before.
  int later = 0;
  host.serve("test/nobody", [&](const MethodCall&, MethodResultHandle) { ++later; });
  FakeHost::flush();
  EXPECT_EQ(later, 0);
  // The host's record of calls leaves out what arrived while nobody served the channel.
  EXPECT_TRUE(host.calls("test/nobody").empty());
}

TEST(ChannelTest, RemovedHandlerStopsServing) {
  FakeHost host;
  host.serve("test/removed", [](const MethodCall&, MethodResultHandle r) { r.success(Value(true)); });
  // A null handler takes the earlier one away, and the channel then behaves like one that was
  // never served.
  host.serve("test/removed", nullptr);
  std::optional<MethodResult> reply;
  appChannel("test/removed").invokeMethod("x", Value(), [&](MethodResult r) { reply = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isNotImplemented());
}

TEST(ChannelTest, RunnerMessagesReachTheAppHandler) {
  FakeHost host;
  std::vector<std::pair<std::string, Value>> received;
  auto channel = appChannel("test/events");
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResultHandle result) {
    received.emplace_back(call.method, call.arguments);
    // Only "ask" is answered. For "other" the handle is dropped on return, which is why its sender
    // gets "not implemented".
    if (call.method == "ask") result.success(Value("answer"));
  });
  host.invokeMethod("test/events", "opened", Value::map({{"path", "/a.jpg"}, {"holdsOriginal", true}}));
  std::optional<MethodResult> reply;
  host.invokeMethod("test/events", "ask", Value(), [&](MethodResult r) { reply = std::move(r); });
  std::optional<MethodResult> unknown;
  host.invokeMethod("test/events", "other", Value(), [&](MethodResult r) { unknown = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply && unknown; }));
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].second, Value::map({{"path", "/a.jpg"}, {"holdsOriginal", true}}));
  EXPECT_EQ(reply->value, Value("answer"));
  EXPECT_TRUE(unknown->isNotImplemented());
}

TEST(ChannelTest, MalformedCallIsAnsweredWithAnError) {
  FakeHost host;
  int calls = 0;
  appChannel("test/bad").setMethodCallHandler([&](const MethodCall&, MethodResultHandle) { ++calls; });
  std::optional<Bytes> reply;
  // Goes through the raw messenger, because a method channel would encode a well-formed call. The
  // bytes announce a string of 9 bytes and supply only one.
  host.runnerMessenger().send("test/bad", Bytes{7, 9, 1}, [&](Bytes r) { reply = std::move(r); });
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(calls, 0);
  // The sender still gets a proper error envelope, so bad input does not leave it waiting for a
  // reply.
  EXPECT_EQ(StandardMethodCodec::instance().decodeEnvelope(*reply).errorCode, "decode-error");
}

TEST(ChannelTest, CoroutinesAwaitCalls) {
  FakeHost host;
  host.serve("test/await", [](const MethodCall& call, MethodResultHandle r) { r.success(call.arguments); });
  // The lambda captures nothing, so the coroutine does not depend on the closure's lifetime. The
  // channel is a local of the coroutine and stays alive across both awaits.
  auto run = []() -> Task<std::string> {
    MethodChannel channel(appMessenger(), "test/await");
    MethodResult first = co_await channel.call("echo", Value("a"));
    MethodResult second = co_await channel.call("echo", Value("b"));
    co_return first.value.as<std::string>() + second.value.as<std::string>();
  };
  EXPECT_EQ(runUntilComplete(run()), "ab");
}

TEST(ChannelTest, WithoutAHostEveryCallIsNotImplemented) {
  // The test holds only if no earlier test left a host behind.
  ASSERT_EQ(AppHost::current(), nullptr);
  std::optional<MethodResult> reply;
  appChannel("test/none").invokeMethod("x", Value(), [&](MethodResult r) { reply = std::move(r); });
  // Even with no host, the answer comes in a later step and not inside the send, so callers see
  // the same order of events either way.
  EXPECT_FALSE(reply.has_value());
  ASSERT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isNotImplemented());
}

TEST(ChannelTest, ChannelsFollowTheCurrentHost) {
  auto channel = appChannel("test/follow");  // made before any host exists
  std::vector<std::string> answers;
  auto ask = [&] {
    std::optional<MethodResult> reply;
    channel.invokeMethod("who", Value(), [&](MethodResult r) { reply = std::move(r); });
    EXPECT_TRUE(FakeHost::runUntil([&] { return reply.has_value(); }));
    answers.push_back(reply->isSuccess() ? reply->value.as<std::string>() : "none");
  };
  // Each host is destroyed at the end of its pass, so the last question below finds none. The one
  // channel gets all three answers because the host is looked up when a call is sent, not when the
  // channel is made.
  for (const char* name : {"first", "second"}) {
    FakeHost host;
    host.serve("test/follow", [name](const MethodCall&, MethodResultHandle r) { r.success(Value(name)); });
    ask();
  }
  ask();
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "none"}));
}

TEST(ChannelTest, FakeHostHandsOverArgumentsAndRecordsTheRoot) {
  FakeHost host(FakeHost::Options{{"photo.jpg", "--x"}, "/assets", {"de", "en"}});
  AppHost& app = *AppHost::current();
  EXPECT_EQ(app.arguments(), (std::vector<std::string>{"photo.jpg", "--x"}));
  EXPECT_EQ(app.assetDir(), "/assets");
  EXPECT_EQ(app.preferredLanguages(), (std::vector<std::string>{"de", "en"}));
  int root = 0;
  // The root is passed as a plain pointer and only compared, so the address of any local will do.
  app.setRootWidget(&root);
  EXPECT_EQ(host.rootWidget(), &root);
  app.requestQuit();
  EXPECT_EQ(host.quitRequests(), 1);
}

TEST(ChannelTest, AppHostRefusesAnotherTableVersion) {
  LumarexHostTable table{};
  table.abi_version = LUMAREX_HOST_ABI_VERSION + 1;
  // The size is right, so the version is the field that differs on purpose.
  table.table_size = sizeof table;
  EXPECT_THROW(AppHost{&table}, std::runtime_error);
  EXPECT_THROW(AppHost{nullptr}, std::runtime_error);
}

}  // namespace
}  // namespace lumarex::engine
