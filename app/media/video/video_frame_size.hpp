#pragma once

namespace lumarex {

// The size in pixels a video frame is drawn at.
struct VideoFrameSize {
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const VideoFrameSize&) const = default;
};

// The size a frame of a `video`-sized picture is drawn at for a `target` on
// screen: the target, but never more pixels than the video has (scaled down
// keeping its shape); the video's size when the target is empty, and empty
// while the video's size is unknown.
VideoFrameSize frameSizeFor(VideoFrameSize target, VideoFrameSize video);

}  // namespace lumarex
