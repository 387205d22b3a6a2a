#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace lumarex::testing {

// The desktop's settings portal on a session bus, as far as the colour-scheme
// preference goes: answers Read and ReadOne of "org.freedesktop.appearance"
// "color-scheme" and announces changes with SettingChanged. Serves on a
// thread of its own, so it answers a caller that blocks its own loop too.
class FakeSettingsPortal {
 public:
  // `busAddress`: the bus to serve on (empty: this process's session bus);
  // `scheme`: 0 no preference, 1 dark, 2 light.
  FakeSettingsPortal(const std::string& busAddress, std::uint32_t scheme);
  // A portal that answers `value` (taken if floating), of whatever type.
  FakeSettingsPortal(const std::string& busAddress, GVariant* value);
  ~FakeSettingsPortal();
  FakeSettingsPortal(const FakeSettingsPortal&) = delete;
  FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

  // Whether it holds the portal's name on the bus.
  bool ready() const { return owned_; }
  // Changes the preference and announces it.
  void setScheme(std::uint32_t scheme);
  void setValue(GVariant* value);

 private:
  static void onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  GVariant* value() const;

  mutable std::mutex mutex_;
  GVariant* value_ = nullptr;
  std::atomic<bool> owned_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread thread_;
};

// The address of the sandbox's session bus, found by its socket in `runDir`.
std::string busAddressIn(const std::string& runDir);

}  // namespace lumarex::testing
