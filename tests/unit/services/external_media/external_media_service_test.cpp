/*
 * Tests the service that exchanges messages with the platform runner over one channel, using a
 * fake host for the runner's side. In one direction send() plays the runner: its calls become
 * "opened" and "activated" events, which listen() records as text in the order heard. In the other
 * direction answerWith() sets the reply the service gets for takePending() and release(). Answers
 * to the runner arrive later, so a test waits for them before it looks at what was heard.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "engine/testing/fake_host.hpp"
#include "models/record_type_error.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "support/log_capture.hpp"

namespace lumarex {

// The declaration must be visible before the comparisons below, or the test library falls back to
// its own way of printing the record.
void PrintTo(const ExternalMediaOpen& open, std::ostream* out);  // beside the record's tests

namespace {

using engine::FakeHost;
using engine::MethodCall;
using engine::MethodResult;
using engine::MethodResultHandle;
using engine::Value;

constexpr const char* kChannel = "lumarex/external_media";

class ExternalMediaServiceTest : public ::testing::Test {
 protected:
  // What the listeners heard, in order.
  void listen(ExternalMediaOpenService& service) {
    // The callbacks write into the fixture, so it has to outlive the service. It does, as the
    // tests hold the service in a local variable.
    service.opened().connect([this](const ExternalMediaOpen& open) {
      heard.push_back("opened " + open.path() + " as " + open.fileName() + " " + toString(open.mediaType()) +
                      (open.holdsOriginal() ? " original" : " copy"));
    });
    service.activated().connect([this] { heard.push_back("activated"); });
  }

  // Sends a call from the runner and keeps its answer.
  void send(const std::string& method, const Value& arguments = Value()) {
    // Counts all calls of the test, since waitForReplies() compares it with all the replies
    // collected so far. That lets a test send and wait several times.
    ++sent;
    host.invokeMethod(kChannel, method, arguments, [this](MethodResult r) { replies.push_back(std::move(r)); });
  }

  void waitForReplies() {
    // A failed assertion leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(FakeHost::runUntil([&] { return replies.size() == sent; }));
    FakeHost::flush();
  }

  // Serves the channel with one fixed answer.
  void answerWith(std::function<void(MethodResultHandle&)> answer) {
    // Serving again replaces the earlier handler, so a test can go through several answers on one
    // channel. The answer is captured by value because it runs after this function has returned.
    host.serve(kChannel, [answer](const MethodCall&, MethodResultHandle result) { answer(result); });
  }

  FakeHost host;
  std::vector<std::string> heard;
  std::vector<MethodResult> replies;
  std::size_t sent = 0;
};

TEST_F(ExternalMediaServiceTest, RunnerMessagesBecomeEventsAndEveryCallIsAnsweredWithNull) {
  // Set up before the service and its messages, so the log line about the malformed one is caught.
  testing::LogCapture log;
  ExternalMediaOpenService service;
  listen(service);
  // Of the twelve calls sent here only four reach a listener. The others are dropped, but each is
  // still answered with a successful null, so the runner cannot tell them apart.
  send("opened", Value::map({{"path", "/home/u/a.jpg"}, {"holdsOriginal", true}}));
  send("opened", Value::map({{"path", "/home/u/notes.txt"}, {"holdsOriginal", true}}));  // not a picture
  send("opened", Value("/home/u/b.jpg"));                                                // not a map
  send("opened");                                                                        // no argument
  send("opened", Value::map({{"path", ""}, {"holdsOriginal", true}}));
  send("opened", Value::map({{"path", 5}, {"fileName", "c.png"}}));
  send("opened", Value::map({{"path", "/home/u/d.png"}, {"holdsOriginal", "yes"}}));  // malformed
  send("activated");
  send("opened", Value::map({{"path", "/x/a.bin"}, {"fileName", "a.png"}}));
  send("opened", Value::map({{"path", "/home/u/v.MOV"}, {"holdsOriginal", nullptr}}));
  send("takePending");  // the runner's own methods mean nothing here
  send("somethingElse", Value(1));
  waitForReplies();

  EXPECT_EQ(heard, (std::vector<std::string>{"opened /home/u/a.jpg as a.jpg AlbumMediaType.image original", "activated",
                                             "opened /x/a.bin as a.png AlbumMediaType.image copy",
                                             "opened /home/u/v.MOV as v.MOV AlbumMediaType.video copy"}));
  for (const auto& reply : replies) {
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_TRUE(reply.value.isNull());
  }
  // The malformed flag of d.png raises no error towards the runner; it shows only in the log.
  EXPECT_TRUE(log.contains("holdsOriginal"));
}

TEST_F(ExternalMediaServiceTest, EventsReachOnlyTheListenersOfTheirMoment) {
  ExternalMediaOpenService service;
  send("activated");
  send("opened", Value::map({{"path", "/a/early.jpg"}, {"holdsOriginal", true}}));
  // Both events must have been delivered before the listeners connect. Otherwise they could arrive
  // afterwards and be heard after all.
  waitForReplies();
  listen(service);  // nothing was kept for it
  FakeHost::flush();
  EXPECT_TRUE(heard.empty());

  // Shows that the listeners are connected, so the silence before was not for lack of a
  // connection.
  send("activated");
  waitForReplies();
  EXPECT_EQ(heard, std::vector<std::string>{"activated"});
}

TEST_F(ExternalMediaServiceTest, AGoneServiceNoLongerAnswersTheChannel) {
  auto service = std::make_unique<ExternalMediaOpenService>();
  listen(*service);
  send("activated");
  // The first call is still under way when the service goes, and its event must not reach the
  // listeners any more. The second call is sent after that and finds no handler.
  service.reset();
  waitForReplies();
  send("activated");
  waitForReplies();
  EXPECT_TRUE(heard.empty());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[1].isNotImplemented());
}

TEST_F(ExternalMediaServiceTest, TakePendingGivesTheRunnersFileOrNone) {
  struct Case {
    const char* name;
    std::function<void(MethodResultHandle&)> answer;  // empty: the channel is not served
    std::optional<ExternalMediaOpen> expected;
  };
  // No file, a file that is no media, an error from the platform, an unimplemented method and an
  // unserved channel all come out as none, so a caller sees a single kind of "nothing pending".
  const Case cases[] = {
      {"null", [](MethodResultHandle& r) { r.success(); }, std::nullopt},
      {"a map",
       [](MethodResultHandle& r) {
         r.success(Value::map({{"path", "/c/a.heic"}, {"holdsOriginal", false}}));
       },
       ExternalMediaOpen("/c/a.heic", "a.heic", AlbumMediaType::image, false)},
      {"a map of a file that is no media",
       [](MethodResultHandle& r) {
         r.success(Value::map({{"path", "/c/a.pdf"}}));
       },
       std::nullopt},
      {"a platform error", [](MethodResultHandle& r) { r.error("unavailable", std::string("no")); }, std::nullopt},
      {"a missing handler", [](MethodResultHandle& r) { r.notImplemented(); }, std::nullopt},
      {"an unserved channel", nullptr, std::nullopt},
  };
  ExternalMediaOpenService service;
  for (const auto& c : cases) {
    if (c.answer) {
      answerWith(c.answer);
    } else {
      // Takes away the handler left by the case before, which would otherwise answer this one too.
      host.serve(kChannel, nullptr);
    }
    EXPECT_EQ(runUntilComplete(service.takePending()), c.expected) << c.name;
  }
  // Five calls for six cases, because the one on the unserved channel is not recorded.
  ASSERT_EQ(host.calls(kChannel).size(), 5u);
  EXPECT_EQ(host.calls(kChannel)[0].method, "takePending");
  EXPECT_TRUE(host.calls(kChannel)[0].arguments.isNull());
}

TEST_F(ExternalMediaServiceTest, TakePendingLetsMalformedAnswersThrough) {
  ExternalMediaOpenService service;
  // In contrast to an "opened" message, where such values are dropped, a malformed answer to the
  // service's own question throws. That covers a flag of the wrong type as well as an answer that
  // is no map.
  for (Value bad : {Value::map({{"path", "/c/a.jpg"}, {"holdsOriginal", "no"}}), Value("/c/a.jpg"), Value(3)}) {
    answerWith([bad](MethodResultHandle& r) { r.success(bad); });
    EXPECT_THROW(runUntilComplete(service.takePending()), RecordTypeError);
  }
}

TEST_F(ExternalMediaServiceTest, ReleaseSendsThePathAndIgnoresAnAbsentOrFailingRunner) {
  answerWith([](MethodResultHandle& r) { r.success(); });
  // Called on the class, as release() needs no service object. The space in the path must arrive
  // unchanged.
  runUntilComplete(ExternalMediaOpenService::release("/tmp/lent copy.jpg"));
  ASSERT_EQ(host.calls(kChannel).size(), 1u);
  EXPECT_EQ(host.calls(kChannel)[0].method, "release");
  EXPECT_EQ(host.calls(kChannel)[0].arguments, Value::map({{"path", "/tmp/lent copy.jpg"}}));

  answerWith([](MethodResultHandle& r) { r.error("failed", std::string("cannot release")); });
  EXPECT_NO_THROW(runUntilComplete(ExternalMediaOpenService::release("/tmp/b.jpg")));
  answerWith([](MethodResultHandle& r) { r.notImplemented(); });
  EXPECT_NO_THROW(runUntilComplete(ExternalMediaOpenService::release("/tmp/c.jpg")));
  host.serve(kChannel, nullptr);
  EXPECT_NO_THROW(runUntilComplete(ExternalMediaOpenService::release("/tmp/d.jpg")));
  // The successful, the failing and the unimplemented call were all sent; the one on the unserved
  // channel is again not recorded.
  EXPECT_EQ(host.calls(kChannel).size(), 3u);
}

}  // namespace
}  // namespace lumarex
