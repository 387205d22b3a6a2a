/*
 * Connects the runner's channel for outside files to the app's broadcasts. Incoming calls pass
 * through a handler into a shared event block, from which listeners get opened files and window
 * activations. The launch file comes instead from the command line or from a question to the
 * runner, and a lent copy is given back by a call the other way.
 */
#include "services/external_media/external_media_open_service.hpp"

#include <exception>

#include "core/log.hpp"
#include "engine/app_host.hpp"
#include "models/media_kinds.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {

namespace channel = engine::external_media_channel;

ExternalMediaOpenService::ExternalMediaOpenService()
    : events_(std::make_shared<Events>()), channel_(engine::appMessenger(), kChannelName) {
  // The handler holds the events weakly, so a call that outlives the service finds them gone and
  // is still answered. The lock keeps them alive while listeners run.
  std::weak_ptr<Events> weak = events_;
  channel_.setMethodCallHandler([weak](const engine::MethodCall& call, engine::MethodResultHandle result) {
    auto events = weak.lock();
    if (!events) {
      result.success();
      return;
    }
    handleCall(*events, call, std::move(result));
  });
}

ExternalMediaOpenService::~ExternalMediaOpenService() {
  channel_.setMethodCallHandler(nullptr);
}

void ExternalMediaOpenService::handleCall(Events& events, const engine::MethodCall& call,
                                          engine::MethodResultHandle result) {
  if (call.method == channel::kActivated) {
    events.activated.emit();
  } else if (call.method == channel::kOpened) {
    try {
      if (auto open = ExternalMediaOpen::fromJson(call.arguments)) events.opened.emit(*open);
    } catch (const RecordTypeError& e) {
      log::debug(std::string("Dropped a malformed opened-file message: ") + e.what());
    }
  }
  // Unknown methods and dropped messages are answered with success too.
  result.success();
}

std::optional<ExternalMediaOpen> ExternalMediaOpenService::fromCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // "-a.jpg" is skipped as an option, while "./-a.jpg" passes this test.
    if (argument.empty() || argument.front() == '-') continue;
    auto open =
        ExternalMediaOpen::fromJson(engine::Value::map({{channel::kPath, argument}, {channel::kHoldsOriginal, true}}));
    if (!open || !mediaTypeForPath(argument)) continue;
    return open;
  }
  return std::nullopt;
}

Task<std::optional<ExternalMediaOpen>> ExternalMediaOpenService::takePending() {
  // A channel of its own, so nothing of this object is touched after the
  // answer comes back.
  engine::MethodChannel channel(engine::appMessenger(), kChannelName);
  engine::MethodResult answer = co_await channel.call(channel::kTakePending);
  // Null must be sorted out before the map test below, which would throw on it.
  if (!answer.isSuccess() || answer.value.isNull()) co_return std::nullopt;
  if (!answer.value.is<engine::ValueMap>()) throw RecordTypeError("The pending file is neither a map nor null");
  co_return ExternalMediaOpen::fromJson(answer.value);
}

Task<void> ExternalMediaOpenService::release(std::string path) {
  engine::MethodChannel channel(engine::appMessenger(), kChannelName);
  co_await channel.call(channel::kRelease, engine::Value::map({{channel::kPath, std::move(path)}}));
}

}  // namespace lumarex
