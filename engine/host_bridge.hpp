#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.hpp"
#include "engine/host_abi.h"

namespace lumarex::engine {

// The host's side of the boundary: a host table whose messaging goes through
// the app's end of a router, and whose other functions call back into the
// host that owns the bridge.
class HostBridge {
 public:
  struct Services {
    std::vector<std::string> arguments;
    std::string assetDir;
    std::vector<std::string> preferredLanguages;
    std::optional<std::string> initialRouteName;
    std::function<void(void* widget)> setRootWidget;
    std::function<void()> requestQuit;
  };

  HostBridge(BinaryMessenger& appSide, Services services);
  ~HostBridge();
  HostBridge(const HostBridge&) = delete;
  HostBridge& operator=(const HostBridge&) = delete;

  const LumarexHostTable* table() const { return &table_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  LumarexHostTable table_{};
};

}  // namespace lumarex::engine
