#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.hpp"
#include "engine/host_abi.h"

namespace lumarex::engine {

// The app library's view of its host, over the host table it was given.
class AppHost {
 public:
  // Throws std::runtime_error when the table is missing or of another version.
  explicit AppHost(const LumarexHostTable* table);
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  BinaryMessenger& messenger();
  // `widget` is a GtkWidget*.
  void setRootWidget(void* widget);
  std::vector<std::string> arguments() const;
  std::string assetDir() const;
  std::vector<std::string> preferredLanguages() const;
  // The route the app was asked to start on; none when there is none.
  std::optional<std::string> initialRouteName() const;
  void requestQuit();

  // The process's host, once the entry (or a test's fake host) installed it.
  static AppHost* current();
  static void setCurrent(AppHost* host);

 private:
  const LumarexHostTable* table_;
  std::unique_ptr<BinaryMessenger> messenger_;
};

// The messenger of whichever host is current when a message is sent or a
// handler installed. Without a host nothing is served: every call is answered
// "not implemented" (as a later main-loop step), every one-way message is
// dropped and handlers are not kept. Process-wide, like the current host: the
// runner hands its table to the app library's entry once per process.
BinaryMessenger& appMessenger();

}  // namespace lumarex::engine
