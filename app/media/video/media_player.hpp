#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

// A failure the player reported, or a step that did not finish in time.
class MediaPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class MediaPlayerTimeout : public MediaPlayerError {
 public:
  using MediaPlayerError::MediaPlayerError;
};

// How a player is made. Unset fields keep the kit's defaults.
struct MediaPlayerSettings {
  // mpv's "vo"; "null" shows nothing.
  std::optional<std::string> videoOutput;
  std::optional<std::string> title;
  bool muted = false;
  // Demuxer read-ahead and back buffer, in bytes.
  std::optional<std::int64_t> bufferSize;
  // The only protocols the demuxer may open (e.g. {"file"}); empty keeps
  // libavformat's own list.
  std::vector<std::string> protocolWhitelist;
  // The lowest level that reaches the error stream: "error", "warn", ...
  std::string logLevel = "error";
  // Further options set before the player starts, in this order.
  std::vector<std::pair<std::string, std::string>> options;
};

// What an observed player reported, on the player's loop: a watched
// property's new text form (none when it has no value), or the end of a
// file, with the reason's text when it ended on an error.
struct MediaPlayerChange {
  enum class Kind { property, fileEnded };
  Kind kind = Kind::property;
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> endError;

  bool operator==(const MediaPlayerChange&) const = default;
};

enum class MediaPlayerBackend { libmpv, other };

// What the player says of a screenshot before it is copied.
struct RawScreenshotInfo {
  std::size_t byteCount = 0;
  std::int64_t reportedWidth = 0;
  std::int64_t reportedHeight = 0;
};

// A raw screenshot: pixels as the player hands them over, 4 bytes per pixel
// in B, G, R, A order, rows possibly padded. `refused` when the caller's
// check turned it down; its bytes were then never copied.
struct RawScreenshot {
  RawScreenshotInfo info;
  std::vector<std::uint8_t> bytes;
  bool refused = false;
};

// One media player. Every call is made on the thread that made the player
// (the UI thread), whose loop receives the player's events.
class MediaPlayer {
 public:
  using Duration = std::chrono::milliseconds;

  virtual ~MediaPlayer() = default;
  virtual MediaPlayerBackend backend() const = 0;

  // Sets a property from its text form and waits until the player has taken
  // it; MediaPlayerError when refused, MediaPlayerTimeout after `timeout`.
  virtual Task<void> setProperty(std::string name, std::string value, Duration timeout) = 0;
  // Runs a command given as its words and waits until it has run.
  virtual Task<void> command(std::vector<std::string> words, Duration timeout) = 0;
  // A property's text form; none when the player has no value for it.
  virtual std::optional<std::string> property(const std::string& name) = 0;
  // A screenshot of the decoded video without subtitles; none when there is
  // no frame yet. The pixels are copied only when `accept` takes the info.
  virtual std::optional<RawScreenshot> screenshotRaw(const std::function<bool(const RawScreenshotInfo&)>& accept) = 0;
  // Called with each error text the player reports, on the player's thread.
  // Replaces the previous listener; an empty function removes it.
  virtual void onError(std::function<void(const std::string&)> listener) = 0;
  // Watches `properties` and the ends of files; `listener` receives each
  // change on this loop and replaces the previous one. A player that cannot
  // be watched reports nothing.
  virtual void observe(std::vector<std::string> properties, std::function<void(const MediaPlayerChange&)> listener) {
    (void)properties;
    (void)listener;
  }
  // Ends the player, waiting at most `cap` for it; after the cap the player
  // finishes ending on its own thread. Errors and the time-out are ignored.
  virtual Task<void> dispose(Duration cap) = 0;
};

// The kit over libmpv: its one-time set-up (whether libmpv can be loaded and
// made) and its players.
class MediaPlayerKit {
 public:
  // Whether libmpv works in this process; asked once, remembered. The first
  // call loads libmpv (about a sixth of a second), so it blocks: the app
  // asks first on a worker; a caller meanwhile waits for that answer.
  static bool initialize();
  // The libmpv client API version, as "major.minor" ("none" without libmpv).
  static std::string clientApiVersion();

  // A player with `settings`, before anything is loaded.
  // MediaPlayerError when libmpv refuses the settings.
  static std::unique_ptr<MediaPlayer> create(const MediaPlayerSettings& settings);
};

// Draws a libmpv player's picture into memory (libmpv's software renderer),
// for a player made with the video output "libmpv". Free it before the
// player is disposed.
class SoftwareFrameRenderer {
 public:
  virtual ~SoftwareFrameRenderer() = default;
  // Called on one of libmpv's threads whenever a new frame may be due; it
  // must only wake whoever renders. Set once, before the first file.
  virtual void onUpdate(std::function<void()> wake) = 0;
  // Whether a new frame is due; asked by the rendering thread after a wake.
  virtual bool frameDue() = 0;
  // Draws the current frame scaled to `width` x `height` pixels of 4 bytes
  // ("bgr0": B, G, R, unused), rows `stride` bytes apart; stride and pixels
  // aligned to 64 bytes. It does not wait for the frame's display time: it
  // returns how long from now the frame is due on screen (zero when it is
  // due already), and none when libmpv refused.
  virtual std::optional<std::chrono::microseconds> render(int width, int height, std::size_t stride, void* pixels) = 0;

  // A renderer for `player`; MediaPlayerError when it is no libmpv player
  // or libmpv refuses.
  static std::unique_ptr<SoftwareFrameRenderer> create(MediaPlayer& player);
};

// Draws a libmpv player's picture with OpenGL into a framebuffer of the
// caller's context, for a player made with the video output "libmpv". Made,
// used and freed on the thread that made the player, with that GL context
// current each time; free it before the context goes and before the player
// is disposed.
class GlFrameRenderer {
 public:
  // Finds a GL function of the caller's context by name.
  using ProcAddress = void* (*)(void* context, const char* name);

  virtual ~GlFrameRenderer() = default;
  // Called on one of libmpv's threads whenever a new frame may be due; it
  // must only wake whoever renders. Set once, before the first file.
  virtual void onUpdate(std::function<void()> wake) = 0;
  // Whether a new frame is due; asked after a wake. It also runs what
  // libmpv left for this thread, so ask it after every wake.
  virtual bool frameDue() = 0;
  // How long from now the frame waiting to be drawn is due on screen: zero
  // when it is due already or is a redraw, none when no frame waits. The
  // player hands frames over ahead of their time; the caller draws each
  // when it is due.
  virtual std::optional<std::chrono::microseconds> waitingFrameDueIn() = 0;
  // Draws the current frame scaled to the `width` x `height` framebuffer
  // `framebuffer` (0 is the context's default one), its top row at the
  // framebuffer's row 0 unless `flipY`. It does not wait for the frame's
  // display time (see `waitingFrameDueIn`). False when libmpv refused.
  virtual bool render(int framebuffer, int width, int height, bool flipY) = 0;

  // A renderer for `player` in the GL context current now; MediaPlayerError
  // when it is no libmpv player or libmpv cannot use the context.
  static std::unique_ptr<GlFrameRenderer> create(MediaPlayer& player, ProcAddress lookup, void* lookupContext);
};

// A local path as a percent-encoded "file://" URI, so that nothing in the
// name is read as a protocol, option or playlist syntax.
std::string mediaFileUri(const std::string& absolutePath);

}  // namespace lumarex
