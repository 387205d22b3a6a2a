/*
 * Keeps a local copy of the window frame state in step with the runner over one method channel,
 * and sends window operations and the wanted appearance the other way. The start-up exchange
 * installs the handler, asks for the state and sets connected_; a state pushed by the runner sets
 * it too. Until then the operations return without a call, and an appearance set early waits in
 * wantedAppearance_ for the exchange to send it.
 */
#include "services/window_chrome/window_chrome.hpp"

#include "engine/app_host.hpp"

namespace lumarex {

namespace {

using engine::MethodResult;
using engine::Value;
namespace channel = engine::window_chrome_channel;

// A missing handler or an error answer: the runner cannot do it.
bool isPlatformFailure(const MethodResult& result) {
  return result.isNotImplemented() || result.isError();
}

}  // namespace

WindowChrome& WindowChrome::instance() {
  static WindowChrome* chrome = new WindowChrome();
  return *chrome;
}

WindowChrome::WindowChrome(std::string channelName) : channel_(engine::appMessenger(), std::move(channelName)) {}

WindowChrome::~WindowChrome() {
  if (handlerInstalled_) channel_.setMethodCallHandler({});
}

Task<void> WindowChrome::init() {
  // A finished exchange is answered from its stored outcome: a failed one rethrows the same
  // exception and is not tried again.
  if (initFinished_) {
    if (initError_) std::rethrow_exception(initError_);
    co_return;
  }
  co_await initFlight_.run([this] { return runStartup(); });
}

Task<void> WindowChrome::runStartup() {
  if (initFinished_) {
    if (initError_) std::rethrow_exception(initError_);
    co_return;
  }
  try {
    co_await startupExchange();
  } catch (...) {
    initError_ = std::current_exception();
    initFinished_ = true;
    throw;
  }
  initFinished_ = true;
}

Task<void> WindowChrome::startupExchange() {
  // Installed before the state is asked for, so a change reported while the answer is under way
  // already finds a handler.
  channel_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResultHandle result) {
    handleCall(call, std::move(result));
  });
  handlerInstalled_ = true;

  MethodResult answer = co_await channel_.call(channel::kGetState);
  if (isPlatformFailure(answer)) {
    channel_.setMethodCallHandler({});
    handlerInstalled_ = false;
    co_return;
  }
  // An empty answer leaves the handler in place, so a later state change can still connect the
  // client.
  if (answer.value.isNull()) co_return;
  if (!answer.value.is<engine::ValueMap>()) {
    throw WindowChromeAnswerError("The window frame state is not a map");
  }
  // Set before the appearance is sent, because sendAppearance returns at once while unconnected.
  connected_ = true;
  setValue(WindowChromeState::fromMap(answer.value));
  co_await sendAppearance();
}

void WindowChrome::handleCall(const engine::MethodCall& call, engine::MethodResultHandle result) {
  if (call.method == channel::kStateChanged && call.arguments.is<engine::ValueMap>()) {
    connected_ = true;
    setValue(WindowChromeState::fromMap(call.arguments));
  }
  // Unknown methods and malformed arguments get the same empty success and change nothing.
  result.success(Value());
}

void WindowChrome::setValue(WindowChromeState state) {
  // An equal state wakes no listener; a new one is stored first, so listeners read it through
  // value().
  if (state == value_) return;
  value_ = std::move(state);
  notifyListeners();
}

Task<void> WindowChrome::setAppearance(Brightness brightness, bool translucent) {
  wantedAppearance_ = Appearance{brightness, translucent};
  co_await sendAppearance();
}

Task<void> WindowChrome::sendAppearance() {
  if (!connected_ || !wantedAppearance_ || wantedAppearance_ == sentAppearance_) co_return;
  Appearance wanted = *wantedAppearance_;
  // Recorded before the wait, so a second call with the same pair meanwhile sends nothing.
  sentAppearance_ = wanted;
  MethodResult answer = co_await channel_.call(
      channel::kSetAppearance,
      Value::map({{channel::kBrightness, wanted.first == Brightness::dark ? channel::kDark : channel::kLight},
                  {channel::kTranslucent, wanted.second}}));
  if (isPlatformFailure(answer)) sentAppearance_.reset();
}

Task<void> WindowChrome::invoke(std::string method) {
  if (!connected_) co_return;
  // Whatever the runner answers, a failed window operation changes nothing.
  (void)co_await channel_.call(std::move(method));
}

Task<bool> WindowChrome::showSystemMenu(double x, double y) {
  if (!connected_) co_return false;
  MethodResult answer =
      co_await channel_.call(channel::kShowSystemMenu, Value::map({{channel::kX, x}, {channel::kY, y}}));
  if (isPlatformFailure(answer) || answer.value.isNull()) co_return false;
  if (!answer.value.is<bool>()) throw WindowChromeAnswerError("The window menu answer is not a flag");
  co_return answer.value.as<bool>();
}

}  // namespace lumarex
