#pragma once

// The names on the external-media channel, the same for the runner and the
// app: files opened from outside and the window's re-activation.

namespace lumarex::engine::external_media_channel {

inline constexpr const char* kName = "lumarex/external_media";

// Called by the app. takePending answers a file map or null; release, with
// kPath, hands back a lent copy.
inline constexpr const char* kTakePending = "takePending";
inline constexpr const char* kRelease = "release";

// Called by the runner: a file map when a file was handed over, nothing when
// the window was only brought to the front.
inline constexpr const char* kOpened = "opened";
inline constexpr const char* kActivated = "activated";

// Keys of a file map.
inline constexpr const char* kPath = "path";
inline constexpr const char* kFileName = "fileName";
inline constexpr const char* kHoldsOriginal = "holdsOriginal";

}  // namespace lumarex::engine::external_media_channel
