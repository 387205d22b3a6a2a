/*
 * Joins a router, a HostBridge and an AppHost in one process. The AppHost is current from
 * construction until the destructor puts the previous one back, so nested instances must go in
 * reverse order. Handlers set through serve answer on the router's host side and have their calls
 * recorded, while runUntil and flush turn the default GLib context so that queued work can run.
 */
#include "engine/testing/fake_host.hpp"

#include <glib.h>

namespace lumarex::engine {

FakeHost::FakeHost() : FakeHost(Options{}) {}

FakeHost::FakeHost(Options options) {
  HostBridge::Services services;
  services.arguments = std::move(options.arguments);
  services.assetDir = std::move(options.assetDir);
  services.preferredLanguages = std::move(options.preferredLanguages);
  // The bridge's callbacks hold this, so the object must stay at one address while the bridge can
  // call them.
  services.setRootWidget = [this](void* widget) { rootWidget_ = widget; };
  services.requestQuit = [this] { ++quitRequests_; };
  bridge_ = std::make_unique<HostBridge>(router_.appSide(), std::move(services));
  appHost_ = std::make_unique<AppHost>(bridge_->table());
  previous_ = AppHost::current();
  AppHost::setCurrent(appHost_.get());
}

FakeHost::~FakeHost() {
  AppHost::setCurrent(previous_);
  appHost_.reset();
}

void FakeHost::serve(const std::string& channel, MethodCallHandler handler) {
  auto& entry = channels_[channel];
  if (!entry) entry = std::make_unique<MethodChannel>(router_.hostSide(), channel);
  if (!handler) {
    entry->setMethodCallHandler(nullptr);
    return;
  }
  entry->setMethodCallHandler(
      [this, channel, handler = std::move(handler)](const MethodCall& call, MethodResultHandle result) {
        // Recorded before the handler runs, so a handler that looks at calls() finds its own call
        // there.
        calls_[channel].push_back(call);
        handler(call, std::move(result));
      });
}

const std::vector<MethodCall>& FakeHost::calls(const std::string& channel) const {
  static const std::vector<MethodCall> none;
  auto found = calls_.find(channel);
  return found == calls_.end() ? none : found->second;
}

void FakeHost::invokeMethod(const std::string& channel, const std::string& method, const Value& arguments,
                            MethodResultCallback onResult) {
  MethodChannel(router_.hostSide(), channel).invokeMethod(method, arguments, std::move(onResult));
}

bool FakeHost::runUntil(const std::function<bool()>& done, int timeoutMs) {
  gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  while (!done()) {
    // Tested after done(), so even a timeout of 0 checks the condition once.
    if (g_get_monotonic_time() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void FakeHost::flush() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace lumarex::engine
