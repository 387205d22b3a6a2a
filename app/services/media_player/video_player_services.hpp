#pragma once

#include "media/video/video_playback_tuning.hpp"
#include "services/media_player/mpv_player.hpp"

namespace lumarex {

// What every video page's player is made with: the options of its libmpv
// player and the tuning set before the first file opens. `engineReady` is
// false when libmpv could not be started at start-up; the pages then show
// their failure panel rather than trying.
struct VideoPlayerServices {
  MpvPlayerOptions playerOptions;
  VideoPlaybackTuning tuning = VideoPlaybackTuning::platform();
  bool engineReady = false;
};

}  // namespace lumarex
