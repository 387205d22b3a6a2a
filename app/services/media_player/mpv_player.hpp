#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "media/video/media_player.hpp"
#include "media/video/video_playback_tuning.hpp"
#include "services/media_player/timed_frame_queue.hpp"

namespace lumarex {

// The video's size as the player reports it: the coded size and the size it
// is shown at (pixel aspect and rotation applied).
struct VideoParams {
  int width = 0;
  int height = 0;
  int displayWidth = 0;
  int displayHeight = 0;

  bool operator==(const VideoParams&) const = default;
};

// Where a player's frames go: into memory, drawn by libmpv's software
// renderer on a thread of the player's, or to a GL renderer the caller makes
// in its own context (`MpvPlayer::makeGlRenderer`), with hardware decoding
// in libmpv's safe automatic mode.
enum class VideoFrameOutput { software, openGl };

struct MpvPlayerOptions {
  // libmpv's audio output ("ao"); "null" plays no sound.
  std::string audioOutput = "auto";
  // Sees every command and property set handed to libmpv, as its words
  // ({"set", name, value} for a property), before it is sent.
  std::function<void(const std::vector<std::string>&)> commandLog;
  // Runs on the player's loop once libmpv has ended and joined its threads,
  // after dispose or after a player dropped without it (whose ending goes
  // on in the background), so a caller can wait for the very end.
  std::function<void()> onEnded;
  VideoFrameOutput frames = VideoFrameOutput::software;
};

// What the player reports, each on the loop that made the player; none after
// dispose. Unset members are not called.
struct MpvPlayerStreams {
  std::function<void(bool)> playing;
  std::function<void(bool)> completed;
  std::function<void(std::chrono::milliseconds)> position;
  std::function<void(std::chrono::milliseconds)> duration;
  std::function<void(double)> volume;
  std::function<void(bool)> buffering;
  std::function<void(const VideoParams&)> videoParams;
  std::function<void(const std::string&)> error;
  // A new frame is ready in `latestFrame()` (software output only).
  std::function<void()> frame;
};

// A video player over libmpv. With software output it draws into memory:
// libmpv's software renderer runs on a thread of its own into a queue of
// frames with their times, and the UI takes the frame due when it draws. With OpenGL
// output the caller draws through the renderer it makes. Every call is made
// on the thread that made the player.
class MpvPlayer {
 public:
  using Duration = std::chrono::milliseconds;

  // MediaPlayerError when libmpv cannot make the player.
  explicit MpvPlayer(MpvPlayerOptions options = {});
  ~MpvPlayer();
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  // Replaces the listeners.
  void listen(MpvPlayerStreams streams);

  // Sets a player property and waits until it is set.
  Task<void> setProperty(std::string name, std::string value);
  // Sets the tuning's properties in order, each awaited.
  Task<void> applyTuning(VideoPlaybackTuning tuning);
  // Opens the file at `path`, playing at once when `autoplay`.
  // MediaPlayerError unless it is an existing regular file; what libmpv then
  // finds wrong with it arrives on the error stream.
  Task<void> open(std::string path, bool autoplay);
  Task<void> play();
  Task<void> pause();
  Task<void> seek(Duration position);
  // 0 to 100.
  Task<void> setVolume(double volume);
  // Ends the player: the renderer is freed first, then the player, both off
  // this thread; the streams stay quiet from here on.
  Task<void> dispose();
  bool disposed() const;

  // The OpenGL output's renderer, made in the GL context current now; open
  // a file only once it is made. MediaPlayerError with software output,
  // after dispose, or when libmpv cannot use the context. Free it before
  // the player is disposed.
  std::unique_ptr<GlFrameRenderer> makeGlRenderer(GlFrameRenderer::ProcAddress lookup, void* lookupContext);

  // The size in device pixels the frames are drawn at; it is capped at the
  // video's own size. 0 x 0 draws at the video's size.
  void setRenderSize(int width, int height);
  // With software output, frames are rendered a little ahead of their time
  // and queued with it. The newest frame whatever its time, valid until the
  // next call of these three; null before the first.
  const VideoFrame* latestFrame();
  // The newest frame due on screen by `time`: the one to paint in a frame
  // shown then; the same as last time when none newer is due.
  const VideoFrame* frameDueBy(std::chrono::steady_clock::time_point time);
  // Whether a frame newer than the last one taken is due by `time`.
  bool frameWaitingBy(std::chrono::steady_clock::time_point time) const;
  // How long libmpv took to draw the newest frame.
  std::chrono::nanoseconds lastRenderDuration() const;
  // A player property's text form, for figures (frame drops and the like).
  std::optional<std::string> property(const std::string& name) const;

 private:
  struct State;
  struct RenderLoop;
  Task<void> run(std::vector<std::string> words);

  MpvPlayerOptions options_;
  std::shared_ptr<State> state_;
  std::shared_ptr<MediaPlayer> player_;
  std::shared_ptr<RenderLoop> render_;
};

}  // namespace lumarex
