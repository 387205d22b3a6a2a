#pragma once

// The names on the app lock's channel. The desktop runner does not serve it;
// the app falls back on its own for every method.

namespace lumarex::engine::app_lock_channel {

inline constexpr const char* kName = "lumarex/app_lock";

inline constexpr const char* kSetProtected = "setProtected";
inline constexpr const char* kSetSensitive = "setSensitive";
inline constexpr const char* kCopySensitive = "copySensitive";
inline constexpr const char* kClearSensitiveCopy = "clearSensitiveCopy";
inline constexpr const char* kBiometricEnrollment = "biometricEnrollment";
inline constexpr const char* kResetBiometricEnrollment = "resetBiometricEnrollment";

// Argument keys.
inline constexpr const char* kProtected = "protected";
inline constexpr const char* kSensitive = "sensitive";
inline constexpr const char* kText = "text";

}  // namespace lumarex::engine::app_lock_channel
