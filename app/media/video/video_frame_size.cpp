/*
 * Limits the drawn size to the video's own pixels, shrinking a larger target by one factor for
 * both sides.
 */
#include "media/video/video_frame_size.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

VideoFrameSize frameSizeFor(VideoFrameSize target, VideoFrameSize video) {
  if (video.empty()) return {};
  if (target.empty()) return video;
  if (target.width <= video.width && target.height <= video.height) return target;
  // The tighter side decides: a 2000x1000 target over a 1000x800 video has ratios 0.5 and 0.8,
  // giving 1000x500.
  const double scale =
      std::min(static_cast<double>(video.width) / target.width, static_cast<double>(video.height) / target.height);
  // A very thin target could round to 0, which would read as empty.
  return {std::max(1, static_cast<int>(std::lround(target.width * scale))),
          std::max(1, static_cast<int>(std::lround(target.height * scale)))};
}

}  // namespace lumarex
