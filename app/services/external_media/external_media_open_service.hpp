#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async_broadcast.hpp"
#include "core/task.hpp"
#include "engine/channels/external_media_channel.hpp"
#include "engine/method_channel.hpp"
#include "services/external_media/external_media_open.hpp"

namespace lumarex {

// The app's end of the runner's channel for files opened from outside: the
// file to open at launch, files handed over while the app runs, and the
// window's re-activation. One per process, in the instance that holds the
// instance lock.
class ExternalMediaOpenService {
 public:
  static constexpr const char* kChannelName = engine::external_media_channel::kName;

  // Starts answering the runner's messages on the channel.
  ExternalMediaOpenService();
  // Stops answering them.
  ~ExternalMediaOpenService();
  ExternalMediaOpenService(const ExternalMediaOpenService&) = delete;
  ExternalMediaOpenService& operator=(const ExternalMediaOpenService&) = delete;

  // The file to open at launch: the first argument that is not empty, does
  // not start with "-" and names a picture or video by its extension (which
  // need not exist). Later files are ignored.
  static std::optional<ExternalMediaOpen> fromCommandLine(const std::vector<std::string>& arguments);

  // Asks the runner for a file it kept for the app. None when it has none,
  // serves no such channel or answers with an error; a malformed answer
  // throws RecordTypeError.
  Task<std::optional<ExternalMediaOpen>> takePending();

  // Tells the runner that the viewer is done with a lent copy. A runner
  // without the channel, or one that answers with an error, is ignored.
  static Task<void> release(std::string path);

  // Files handed over while the app runs.
  AsyncBroadcast<ExternalMediaOpen>& opened() { return events_->opened; }
  // The runner brought the window to the front without a file.
  AsyncBroadcast<>& activated() { return events_->activated; }

 private:
  struct Events {
    AsyncBroadcast<ExternalMediaOpen> opened;
    AsyncBroadcast<> activated;
  };

  static void handleCall(Events& events, const engine::MethodCall& call, engine::MethodResultHandle result);

  std::shared_ptr<Events> events_;
  engine::MethodChannel channel_;
};

}  // namespace lumarex
