#pragma once

#include <string>
#include <vector>

#include "engine/binary_messenger.hpp"

namespace lumarex::engine {

// Where the host's plugins register. The platform work of the plugins
// (file chooser, secret storage, playback, URL launching) lives in the app
// library itself; the registry keeps their names and offers the messenger.
class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual BinaryMessenger& messenger() = 0;
  virtual void registerPlugin(const std::string& name) = 0;
  virtual const std::vector<std::string>& plugins() const = 0;
};

}  // namespace lumarex::engine
