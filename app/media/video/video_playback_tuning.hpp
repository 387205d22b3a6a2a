#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/video/media_player.hpp"

namespace lumarex {

// Which properties the viewer's player gets before it opens its first item,
// and whether a playback failure is retried with software decoding.
struct VideoPlaybackTuning {
  // The hardware decoding mode ("hwdec"); none keeps the kit's default.
  std::optional<std::string> hardwareDecoding;
  // Set in this order.
  std::vector<std::pair<std::string, std::string>> properties;

  bool retriesInSoftware() const { return hardwareDecoding == "mediacodec-copy"; }

  bool operator==(const VideoPlaybackTuning&) const = default;

  // The viewer's tuning on this desktop: HDR tone-mapped to sRGB.
  static VideoPlaybackTuning platform();
};

// Sets a property on a libmpv player and waits until it is set; a player of
// any other backend is left alone. The kit's errors reach the caller.
Task<void> setPlatformMediaPlayerProperty(MediaPlayer& player, std::string name, std::string value);

// Sets every property of `tuning` in order, each awaited before the next.
Task<void> applyVideoPlaybackTuning(MediaPlayer& player, VideoPlaybackTuning tuning);

}  // namespace lumarex
