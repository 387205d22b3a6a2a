/*
 * Drives AppLockPlatform against a fake engine host and an in-memory clipboard, so that both the
 * messages sent and the fallbacks taken can be checked. A test that calls serve() decides how the
 * host answers; without it the channel stays unserved, which is a tested case of its own. Each
 * platform call is run to completion before the test reads the calls the host recorded, the
 * returned value or the text left on the clipboard.
 */
#include "services/app_lock/app_lock_platform.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "engine/channels/app_lock_channel.hpp"
#include "engine/testing/fake_host.hpp"

namespace lumarex {
namespace {

namespace channel = engine::app_lock_channel;

// The held text is public so that a test can plant text as if it had been copied elsewhere,
// without passing through the platform.
class MemoryClipboard final : public SensitiveClipboard {
 public:
  void setText(const std::string& text) override {
    held = text;
    ++sets;
  }
  Task<std::optional<std::string>> text() override { co_return held; }
  // Holds nullopt until something is written. That is not the same as a cleared clipboard, which
  // holds an empty string.
  std::optional<std::string> held;
  int sets = 0;
};

class AppLockPlatformTest : public ::testing::Test {
 protected:
  // Serves the channel: true, false, an error, or "not implemented".
  void serve(std::function<void(const engine::MethodCall&, engine::MethodResultHandle)> handler) {
    host_.serve(channel::kName, std::move(handler));
  }
  std::vector<engine::MethodCall> calls() const { return host_.calls(channel::kName); }

  engine::FakeHost host_;
  std::shared_ptr<MemoryClipboard> clipboard_ = std::make_shared<MemoryClipboard>();
  // Declared after clipboard_ because members are initialised in declaration order and this one
  // takes that pointer.
  AppLockPlatform platform_{clipboard_};
};

// The flags passed to setSensitive in turn, the flags expected on the channel for them, and the
// count expected at the end.
struct SensitiveCase {
  const char* name;
  std::vector<bool> calls;
  std::vector<bool> sent;
  int open;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failure messages in
// place of the struct's raw bytes.
void PrintTo(const SensitiveCase& c, std::ostream* out) {
  *out << c.name;
}

class SensitiveCount : public AppLockPlatformTest, public ::testing::WithParamInterface<SensitiveCase> {};

// The flag sent tells whether the count is above zero after the call, not what the caller passed.
// For true, true, false the count goes 1, 2, 1, so the last message still says true.
TEST_P(SensitiveCount, SendsWhetherAnySensitiveViewIsOpen) {
  serve([](const engine::MethodCall&, engine::MethodResultHandle result) { result.success(); });
  for (bool on : GetParam().calls) runUntilComplete(platform_.setSensitive(on));
  std::vector<bool> sent;
  for (const auto& call : calls()) {
    EXPECT_EQ(call.method, channel::kSetSensitive);
    sent.push_back(call.arguments.find(channel::kSensitive)->as<bool>());
  }
  EXPECT_EQ(sent, GetParam().sent);
  EXPECT_EQ(platform_.sensitiveViews(), GetParam().open);
}

// A close at zero still sends false but leaves the count at 0. In CloseFirstNeverBelowZero the
// next open therefore gives 1; a count of -1 would only have come back to 0 and sent false while a
// view was open.
INSTANTIATE_TEST_SUITE_P(
    Calls, SensitiveCount,
    ::testing::Values(SensitiveCase{"TwoOpenOneCloses", {true, true, false}, {true, true, true}, 1},
                      SensitiveCase{"OpenThenClose", {true, false}, {true, false}, 0},
                      SensitiveCase{"CloseFirstNeverBelowZero", {false, true}, {false, true}, 1},
                      SensitiveCase{"ExtraClosesIgnored", {true, false, false, true}, {true, false, false, true}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
  const char* name;
  // none: the channel is not served
  std::optional<engine::MethodResult> answer;
  // True when the text must land on the clipboard given to the platform, false when the host has
  // done the copy.
  bool copiedHere;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
  *out << c.name;
}

class SensitiveCopy : public AppLockPlatformTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SensitiveCopy, FallsBackOnTheClipboard) {
  // Without an answer serve() is skipped, so the call meets no handler at all. That is a different
  // path from a handler that answers "not implemented".
  if (auto answer = GetParam().answer) {
    // The handler keeps its own copy of the answer, because it is called after this block has
    // ended.
    serve([answer = *answer](const engine::MethodCall&, engine::MethodResultHandle result) {
      if (answer.isSuccess()) result.success(answer.value);
      if (answer.isError()) result.error(answer.errorCode);
      if (answer.isNotImplemented()) result.notImplemented();
    });
  }
  runUntilComplete(platform_.copySensitive("RECOVERY-CODES"));
  EXPECT_EQ(clipboard_->held == std::optional<std::string>("RECOVERY-CODES"), GetParam().copiedHere);

  // Cleared only while the clipboard still holds that very text.
  clipboard_->held = "RECOVERY-CODES";
  clipboard_->sets = 0;
  runUntilComplete(platform_.clearSensitiveCopy("RECOVERY-CODES"));
  // In the Done case the matching text stays, since this clipboard is left alone where the host
  // handles the copy. In the other cases the clear writes an empty string.
  EXPECT_EQ(clipboard_->held, GetParam().copiedHere ? std::optional<std::string>("") : "RECOVERY-CODES");
  clipboard_->held = "something the user copied since";
  runUntilComplete(platform_.clearSensitiveCopy("RECOVERY-CODES"));
  EXPECT_EQ(clipboard_->held, "something the user copied since");
}

// Only an answer of true counts as copied. AnswersFalse is a call that succeeds, yet the text
// still has to go to the clipboard.
INSTANTIATE_TEST_SUITE_P(Answers, SensitiveCopy,
                         ::testing::Values(CopyCase{"NotServed", std::nullopt, true},
                                           CopyCase{"NotImplemented", engine::MethodResult::notImplemented(), true},
                                           CopyCase{"PlatformError", engine::MethodResult::error("failed"), true},
                                           CopyCase{"AnswersFalse", engine::MethodResult::success(false), true},
                                           CopyCase{"Done", engine::MethodResult::success(true), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLockPlatformTest, ProtectionMessagesNeverFail) {
  runUntilComplete(platform_.setProtected(true));
  serve([](const engine::MethodCall&, engine::MethodResultHandle result) { result.error("failed"); });
  runUntilComplete(platform_.setProtected(false));
  // The message sent before the channel was served is not counted, so the one entry is
  // setProtected(false). The assertion also stops the test before it would index an empty list.
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].arguments.find(channel::kProtected)->as<bool>(), false);
}

TEST_F(AppLockPlatformTest, EnrollmentFallsBack) {
  EXPECT_EQ(runUntilComplete(platform_.resetBiometricEnrollment()), std::nullopt);
  // This host knows only the read method, so the token below must come from a second call made
  // after the reset was refused.
  serve([](const engine::MethodCall& call, engine::MethodResultHandle result) {
    if (call.method == channel::kBiometricEnrollment) {
      result.success(engine::Value(std::string("token-1")));
    } else {
      result.notImplemented();
    }
  });
  // A missing reset answers the current enrolment.
  EXPECT_EQ(runUntilComplete(platform_.resetBiometricEnrollment()), "token-1");
  // Serving again replaces the handler above. An error leaves no token to give, and both calls
  // answer nullopt instead of failing.
  serve([](const engine::MethodCall&, engine::MethodResultHandle result) { result.error("failed"); });
  EXPECT_EQ(runUntilComplete(platform_.resetBiometricEnrollment()), std::nullopt);
  EXPECT_EQ(runUntilComplete(platform_.biometricEnrollment()), std::nullopt);
}

}  // namespace
}  // namespace lumarex
