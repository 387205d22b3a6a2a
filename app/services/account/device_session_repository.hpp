#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// One device signed in to the account, as the service lists it.
struct DeviceSession {
  std::int64_t id = 0;
  std::string name;
  // The session of this very device.
  bool current = false;
  // None when absent, not a text, or not an ISO 8601 date and time.
  std::optional<localtime::Moment> lastUsedAt;

  // "id", "name" and "current" of another kind are a RecordTypeError;
  // "lastUsedAt" of another kind reads as absent.
  static DeviceSession fromJson(const nlohmann::ordered_json& map);

  bool operator==(const DeviceSession&) const = default;
};

// The account's signed-in devices. Every call sends the session token as
// the bearer token; failures arrive as ApiException.
class DeviceSessionRepository {
 public:
  explicit DeviceSessionRepository(ApiClient& client) : client_(client) {}

  // The devices in the service's order. An answer without "data" is an
  // empty list; "data" of another kind, or an entry that is not an object,
  // is a RecordTypeError.
  Task<std::vector<DeviceSession>> fetchDevices(std::string token);
  // Ends that device's session; true when the service says the session it
  // ended is the one of this device.
  Task<bool> signOutDevice(std::string token, std::int64_t deviceId);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
