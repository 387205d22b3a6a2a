/*
 * Supplies the desktop's property list and applies it to a player one property at a time. An
 * exception from one property ends the run: those before it stay set and the later ones are not
 * tried.
 */
#include "media/video/video_playback_tuning.hpp"

namespace lumarex {
namespace {

// The viewer's player is alive and local; this only bounds a player that
// stopped answering.
constexpr std::chrono::seconds kPropertyTimeout{10};

}  // namespace

VideoPlaybackTuning VideoPlaybackTuning::platform() {
  return VideoPlaybackTuning{
      .hardwareDecoding = std::nullopt,
      .properties = {{"tone-mapping", "hable"},
                     {"target-trc", "srgb"},
                     {"target-prim", "bt.709"},
                     {"hdr-compute-peak", "no"}},
  };
}

Task<void> setPlatformMediaPlayerProperty(MediaPlayer& player, std::string name, std::string value) {
  if (player.backend() != MediaPlayerBackend::libmpv) co_return;
  co_await player.setProperty(std::move(name), std::move(value), kPropertyTimeout);
}

// The tuning is taken by value so that the list outlives each suspension of the loop.
Task<void> applyVideoPlaybackTuning(MediaPlayer& player, VideoPlaybackTuning tuning) {
  for (const auto& [name, value] : tuning.properties) co_await setPlatformMediaPlayerProperty(player, name, value);
}

}  // namespace lumarex
