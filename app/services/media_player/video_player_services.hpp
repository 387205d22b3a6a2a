#pragma once

#include <functional>

#include "media/video/video_playback_tuning.hpp"
#include "services/media_player/mpv_player.hpp"

namespace lumarex {

// What every video page's player is made with: the options of its libmpv
// player and the tuning set before the first file opens. `engineReady`
// answers whether libmpv could be started; it loads and checks libmpv once
// for the process, so its first call blocks (the app makes that call on a
// worker after its first frame) and a call meanwhile waits for that answer.
// When it says no, the pages show their failure panel rather than trying.
// Unset until start-up initialises the engine: no engine.
struct VideoPlayerServices {
  MpvPlayerOptions playerOptions;
  VideoPlaybackTuning tuning = VideoPlaybackTuning::platform();
  std::function<bool()> engineReady;

  bool engineUsable() const { return engineReady && engineReady(); }
};

}  // namespace lumarex
