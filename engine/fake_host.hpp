#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_host.hpp"
#include "engine/host_bridge.hpp"
#include "engine/method_channel.hpp"
#include "engine/router.hpp"

namespace lumarex::engine {

// An in-process host for tests of the app library's channel clients, without
// a runner or a display. While it lives it is the process's AppHost, so
// clients built on appMessenger() talk to it through the same host table and
// router as in the real process: every message and reply is a later step of
// the default main loop.
class FakeHost {
 public:
  struct Options {
    std::vector<std::string> arguments;
    std::string assetDir;
    std::vector<std::string> preferredLanguages{"en"};
  };

  FakeHost();
  explicit FakeHost(Options options);
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  AppHost& appHost() { return *appHost_; }
  // The host table, to hand to the app library's entry as the runner does.
  const LumarexHostTable* table() const { return bridge_->table(); }
  // The runner's end of the channels.
  BinaryMessenger& runnerMessenger() { return router_.hostSide(); }

  // Serves a channel as the runner would. Every call that reaches it is
  // recorded first. An empty handler stops serving the channel.
  void serve(const std::string& channel, MethodCallHandler handler);
  // Calls received on a served channel, in order.
  const std::vector<MethodCall>& calls(const std::string& channel) const;

  // Sends a call (or, without a callback, a one-way message) to the app.
  void invokeMethod(const std::string& channel, const std::string& method, const Value& arguments = Value(),
                    MethodResultCallback onResult = {});

  void* rootWidget() const { return rootWidget_; }
  int quitRequests() const { return quitRequests_; }

  // Runs the default main loop until `done` holds or `timeoutMs` passed;
  // answers whether `done` held.
  static bool runUntil(const std::function<bool()>& done, int timeoutMs = 2000);
  // Runs the default main loop until nothing is pending.
  static void flush();

 private:
  Router router_;
  std::unique_ptr<HostBridge> bridge_;
  std::unique_ptr<AppHost> appHost_;
  AppHost* previous_ = nullptr;
  std::map<std::string, std::unique_ptr<MethodChannel>> channels_;
  std::map<std::string, std::vector<MethodCall>> calls_;
  void* rootWidget_ = nullptr;
  int quitRequests_ = 0;
};

}  // namespace lumarex::engine
