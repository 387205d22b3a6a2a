/*
 * Converts the app lock's record to JSON and back, and makes changed copies of it. Reading goes
 * field by field, so one damaged value does not cost the others. The waiting time passes through
 * the two instant functions as UTC text, and the lock delay is stored in whole seconds. Input that
 * is not an object gives the default record, for which hasLock() is false.
 */
#include "services/app_lock/app_lock_state.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/glib_handles.hpp"

namespace lumarex {

namespace {

using std::chrono::microseconds;

// Points into `object`, so it is valid only while that lives unchanged. A stored null gives a
// pointer to a null value, not nullptr.
const nlohmann::json* field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textOf(const nlohmann::json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

}  // namespace

std::string formatAppLockInstant(AppLockInstant instant) {
  // floor rounds towards the earlier instant on both sides of 1970; a plain duration_cast would
  // round towards zero.
  const auto micros = std::chrono::floor<microseconds>(instant.time_since_epoch()).count();
  std::int64_t seconds = micros / 1000000;
  std::int64_t fraction = micros % 1000000;
  // Integer division truncates towards zero: -250000 microseconds gives second 0 and fraction
  // -250000. The correction makes that second -1 and fraction 750000, that is
  // 1969-12-31T23:59:59.750Z.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  glib::DateTime time(g_date_time_new_from_unix_utc(seconds));
  // GLib returns null outside the years 1 to 9999.
  if (!time) return "";
  char out[64];
  // A fraction of 250000 gives 250 and 0, written ".250"; 250007 gives 250 and 7, written
  // ".250007".
  const long millis = static_cast<long>(fraction / 1000);
  const long rest = static_cast<long>(fraction % 1000);
  const int year = g_date_time_get_year(time.get());
  if (rest != 0) {
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%03ldZ", year, g_date_time_get_month(time.get()),
                  g_date_time_get_day_of_month(time.get()), g_date_time_get_hour(time.get()),
                  g_date_time_get_minute(time.get()), g_date_time_get_second(time.get()), millis, rest);
  } else {
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", year, g_date_time_get_month(time.get()),
                  g_date_time_get_day_of_month(time.get()), g_date_time_get_hour(time.get()),
                  g_date_time_get_minute(time.get()), g_date_time_get_second(time.get()), millis);
  }
  return out;
}

std::optional<AppLockInstant> parseAppLockInstant(std::string_view text) {
  std::string copy(text);
  // c_str() would end at an embedded null character and the rest would go unnoticed, so such text
  // is rejected whole.
  if (copy.empty() || copy.find('\0') != std::string::npos) return std::nullopt;
  glib::TimeZone utc(g_time_zone_new_utc());
  glib::DateTime time(g_date_time_new_from_iso8601(copy.c_str(), utc.get()));
  if (!time) return std::nullopt;
  // The seconds are rounded down and the microseconds are never negative, so instants before 1970
  // add up too: -1 second and 750000 give -250000.
  const std::int64_t micros =
      g_date_time_to_unix(time.get()) * 1000000 + static_cast<std::int64_t>(g_date_time_get_microsecond(time.get()));
  return AppLockInstant(std::chrono::duration_cast<AppLockInstant::duration>(microseconds(micros)));
}

nlohmann::ordered_json AppLockState::toJson() const {
  nlohmann::ordered_json out;
  // A default-constructed ordered_json is null, so the key is written even without a value. Keys
  // keep the order of these assignments.
  out["pin"] = pin ? pin->toJson() : nlohmann::ordered_json();
  out["handle"] = handle ? nlohmann::ordered_json(*handle) : nlohmann::ordered_json();
  out["pinLength"] = pinLength ? nlohmann::ordered_json(*pinLength) : nlohmann::ordered_json();
  out["useBiometrics"] = useBiometrics;
  out["biometricEnrollment"] =
      biometricEnrollment ? nlohmann::ordered_json(*biometricEnrollment) : nlohmann::ordered_json();
  // The cast drops part seconds: a delay of 1.5 seconds is stored as 1.
  out["lockAfterSeconds"] = std::chrono::duration_cast<std::chrono::seconds>(lockAfter).count();
  out["failures"] = failures;
  out["waitUntil"] = waitUntil ? nlohmann::ordered_json(formatAppLockInstant(*waitUntil)) : nlohmann::ordered_json();
  return out;
}

AppLockState AppLockState::fromJson(const nlohmann::json& object) {
  AppLockState state;
  if (!object.is_object()) return state;
  if (auto text = textOf(field(object, "waitUntil"))) state.waitUntil = parseAppLockInstant(*text);
  if (auto* value = field(object, "lockAfterSeconds")) {
    if (auto seconds = storedInteger(*value)) {
      // Beyond what the delay can hold in microseconds it is "never" anyway.
      constexpr std::int64_t kLongest = INT64_MAX / 1000000;
      // Converting to microseconds multiplies by 1000000, which would overflow for larger values.
      // kLongest is 9223372036854, so a stored 10000000000000 becomes that; negative values are
      // limited the same way.
      state.lockAfter = std::chrono::seconds(std::clamp(*seconds, -kLongest, kLongest));
    }
  }
  if (auto* value = field(object, "pin")) state.pin = PinHash::fromJson(*value);
  state.handle = textOf(field(object, "handle"));
  state.biometricEnrollment = textOf(field(object, "biometricEnrollment"));
  if (auto* value = field(object, "pinLength")) state.pinLength = storedInteger(*value);
  // The type is checked first because get<bool>() throws on anything but a boolean.
  if (auto* value = field(object, "useBiometrics")) state.useBiometrics = value->is_boolean() && value->get<bool>();
  // Unlike pinLength, the count cannot be absent, so an unusable value becomes 0.
  if (auto* value = field(object, "failures")) state.failures = storedInteger(*value).value_or(0);
  return state;
}

// Presence decides, not the value: failures = 0 resets the count, while an empty optional leaves
// it alone. An empty optional therefore cannot ask for removal, which is what the clear flags are
// for; they come after their values so that they win. A pin can be replaced here but not removed.
AppLockState AppLockState::copyWith(Changes changes) const {
  AppLockState out = *this;
  if (changes.pin) out.pin = std::move(changes.pin);
  if (changes.useBiometrics) out.useBiometrics = *changes.useBiometrics;
  if (changes.biometricEnrollment) out.biometricEnrollment = std::move(changes.biometricEnrollment);
  if (changes.clearBiometricEnrollment) out.biometricEnrollment.reset();
  if (changes.lockAfter) out.lockAfter = *changes.lockAfter;
  if (changes.failures) out.failures = *changes.failures;
  if (changes.waitUntil) out.waitUntil = changes.waitUntil;
  if (changes.clearWaitUntil) out.waitUntil.reset();
  return out;
}

}  // namespace lumarex
