/*
 * Each request goes over a short-lived method channel, and a reply counts only if it is a success
 * of the expected type. The two setters ignore the reply, the copy calls fall back on the
 * clipboard, and the enrolment calls give none. The count of sensitive views is the only state
 * that changes, so each setSensitive(true) needs its matching false.
 */
#include "services/app_lock/app_lock_platform.hpp"

#include "core/log.hpp"
#include "engine/app_host.hpp"
#include "engine/channels/app_lock_channel.hpp"
#include "engine/method_channel.hpp"

namespace lumarex {

namespace channel = engine::app_lock_channel;

namespace {

// A channel per call, so nothing of the platform object is touched after
// the answer comes back.
Task<engine::MethodResult> send(std::string method, engine::Value arguments = engine::Value()) {
  engine::MethodChannel lockChannel(engine::appMessenger(), channel::kName);
  // Awaited here rather than returned as a task, so that lockChannel stays alive in this frame
  // until the answer comes.
  co_return co_await lockChannel.call(std::move(method), std::move(arguments));
}

bool done(const engine::MethodResult& answer) {
  return answer.isSuccess() && answer.value.is<bool>() && answer.value.as<bool>();
}

std::optional<std::string> textOf(const engine::MethodResult& answer) {
  if (answer.isSuccess() && answer.value.is<std::string>()) return answer.value.as<std::string>();
  return std::nullopt;
}

}  // namespace

AppLockPlatform::AppLockPlatform(std::shared_ptr<SensitiveClipboard> clipboard) : clipboard_(std::move(clipboard)) {}

Task<void> AppLockPlatform::setProtected(bool on) {
  co_await send(channel::kSetProtected, engine::Value::map({{channel::kProtected, on}}));
}

// With two views open, the first close takes the count from 2 to 1 and still sends true; the
// second reaches 0 and sends false. A close at 0 changes nothing, so the count never goes
// negative.
Task<void> AppLockPlatform::setSensitive(bool on) {
  if (on) {
    if (sensitiveViews_ < kMaxSensitiveViews) ++sensitiveViews_;
  } else if (sensitiveViews_ > 0) {
    --sensitiveViews_;
  }
  co_await send(channel::kSetSensitive, engine::Value::map({{channel::kSensitive, sensitiveViews_ > 0}}));
}

Task<void> AppLockPlatform::copySensitive(std::string text) {
  // The local copy keeps the clipboard alive across the await, even if this object goes meanwhile.
  auto clipboard = clipboard_;
  auto answer = co_await send(channel::kCopySensitive, engine::Value::map({{channel::kText, text}}));
  if (done(answer) || !clipboard) co_return;
  clipboard->setText(text);
}

Task<void> AppLockPlatform::clearSensitiveCopy(std::string text) {
  auto clipboard = clipboard_;
  auto answer = co_await send(channel::kClearSensitiveCopy);
  if (done(answer) || !clipboard) co_return;
  try {
    if (co_await clipboard->text() == text) clipboard->setText("");
  } catch (...) {
    log::failure("Clipboard not cleared", std::current_exception());
  }
}

Task<std::optional<std::string>> AppLockPlatform::biometricEnrollment() {
  co_return textOf(co_await send(channel::kBiometricEnrollment));
}

Task<std::optional<std::string>> AppLockPlatform::resetBiometricEnrollment() {
  auto answer = co_await send(channel::kResetBiometricEnrollment);
  // Only a missing handler leads to the plain read; an error reply gives none through textOf.
  if (answer.isNotImplemented()) co_return co_await biometricEnrollment();
  co_return textOf(answer);
}

}  // namespace lumarex
