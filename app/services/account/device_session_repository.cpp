/*
 * Lists the devices signed in to the account and ends a chosen session. Both calls find "data"
 * through one helper but differ in strictness: the list rejects malformed data, while sign-out
 * reads anything unexpected as false.
 */
#include "services/account/device_session_repository.hpp"

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

using Json = ApiClient::Json;
constexpr const char* kPath = "/account/devices";
constexpr const char* kRecord = "DeviceSession";

// "data" of an answer, or none when it is absent or null.
const Json* dataOf(const Json& answer) {
  auto data = answer.find("data");
  if (data == answer.end() || data->is_null()) return nullptr;
  return &*data;
}

}  // namespace

DeviceSession DeviceSession::fromJson(const nlohmann::ordered_json& map) {
  DeviceSession device;
  // A missing id reads as 0 and a missing name as empty, so an incomplete entry still yields a
  // device.
  device.id = answer_fields::integer(map, kRecord, "id").value_or(0);
  device.name = answer_fields::text(map, kRecord, "name").value_or("");
  device.current = answer_fields::flag(map, kRecord, "current").value_or(false);
  auto lastUsed = map.find("lastUsedAt");
  // The kind is checked first because get_ref throws on anything but a string, and this field must
  // not fail the entry.
  if (lastUsed != map.end() && lastUsed->is_string()) {
    device.lastUsedAt = localtime::parse(lastUsed->get_ref<const std::string&>());
  }
  return device;
}

Task<std::vector<DeviceSession>> DeviceSessionRepository::fetchDevices(std::string token) {
  const Json answer = co_await client_.get(client_.uri(kPath), std::move(token));
  std::vector<DeviceSession> devices;
  const Json* data = dataOf(answer);
  if (data == nullptr) co_return devices;
  if (!data->is_array()) throw RecordTypeError("DeviceSession list \"data\" is not a list");
  devices.reserve(data->size());
  for (const Json& entry : *data) {
    // One bad entry fails the whole list; devices read before it are dropped.
    if (!entry.is_object()) throw RecordTypeError("DeviceSession list entry is not an object");
    devices.push_back(DeviceSession::fromJson(entry));
  }
  co_return devices;
}

Task<bool> DeviceSessionRepository::signOutDevice(std::string token, std::int64_t deviceId) {
  // The id becomes the last path segment: 42 gives /account/devices/42.
  const Json answer =
      co_await client_.del(client_.uri(std::string(kPath) + "/" + std::to_string(deviceId)), std::move(token));
  const Json* data = dataOf(answer);
  if (data == nullptr || !data->is_object()) co_return false;
  auto ended = data->find("signedOutCurrentDevice");
  // Only a JSON true counts; 1 or "true" gives false.
  co_return ended != data->end() && ended->is_boolean() && ended->get<bool>();
}

}  // namespace lumarex
