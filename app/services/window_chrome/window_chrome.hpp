#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/change_notifier.hpp"
#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "engine/channels/window_chrome_channel.hpp"
#include "engine/method_channel.hpp"
#include "services/window_chrome/window_chrome_state.hpp"
#include "themes/brightness.hpp"

namespace lumarex {

// The app's end of the runner's window-chrome channel: the frame state the
// UI observes, the window operations of the frame controls, and the theme's
// brightness for the runner. Against a runner that does not serve the
// channel it stays unconnected: neutral state, every operation a no-op.
// Everything runs on the UI thread.
class WindowChrome : public ChangeNotifier {
 public:
  static constexpr const char* kChannelName = engine::window_chrome_channel::kName;

  // The process-wide client, made at its first use: the runner answers the
  // channel to one handler per process. One of the few process globals, see
  // startup/composition_root.hpp; the composition root hands it down.
  static WindowChrome& instance();

  // A client of its own (tests); `channelName` is the channel it talks on.
  explicit WindowChrome(std::string channelName = kChannelName);
  ~WindowChrome() override;

  const WindowChromeState& value() const { return value_; }
  bool connected() const { return connected_; }

  // Runs the start-up exchange once; later calls share its outcome. A runner
  // without the channel, or one answering with an error, leaves the client
  // unconnected and is no failure; any other error is rethrown.
  Task<void> init();

  // Remembers the wanted appearance and sends it once connected, unless the
  // same was sent already.
  Task<void> setAppearance(Brightness brightness, bool translucent);

  Task<void> minimize() { return invoke(engine::window_chrome_channel::kMinimize); }
  Task<void> toggleMaximize() { return invoke(engine::window_chrome_channel::kToggleMaximize); }
  Task<void> close() { return invoke(engine::window_chrome_channel::kClose); }
  Task<void> startDrag() { return invoke(engine::window_chrome_channel::kStartDrag); }
  Task<void> titleBarDoubleClick() { return invoke(engine::window_chrome_channel::kTitleBarDoubleClick); }
  // Asks the runner to open the window menu at a screen position; false when
  // unconnected or when the runner did not show it.
  Task<bool> showSystemMenu(double x, double y);

 private:
  using Appearance = std::pair<Brightness, bool>;

  Task<void> startupExchange();
  Task<void> runStartup();
  Task<void> sendAppearance();
  Task<void> invoke(std::string method);
  void handleCall(const engine::MethodCall& call, engine::MethodResultHandle result);
  void setValue(WindowChromeState state);

  engine::MethodChannel channel_;
  WindowChromeState value_;
  bool connected_ = false;
  bool handlerInstalled_ = false;
  SingleFlight initFlight_;
  bool initFinished_ = false;
  std::exception_ptr initError_;
  std::optional<Appearance> wantedAppearance_;
  std::optional<Appearance> sentAppearance_;
};

// Thrown when the runner's answer does not have the expected form.
class WindowChromeAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumarex
