#include "services/media_player/mpv_player.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "core/on_worker.hpp"
#include "media/video/video_frame_size.hpp"
#include "services/media_player/playable_path.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

constexpr auto kCommandTimeout = 10s;
constexpr auto kDisposeCap = 5s;
// libmpv hands a frame over at most this long before it is due (its
// "video-timing-offset" is 50 ms); a longer lead is not held back.
constexpr std::chrono::microseconds kLongestLead = 100ms;

std::optional<double> realValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end == text->data()) return std::nullopt;
  return value;
}

std::chrono::milliseconds millisecondsOf(const std::optional<std::string>& text) {
  const auto seconds = realValue(text);
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return 0ms;
  return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

std::string secondsText(std::chrono::milliseconds position) {
  const auto ms = std::max<long long>(position.count(), 0);
  return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
}

}  // namespace

// Bookkeeping of the UI thread.
struct MpvPlayer::State {
  MpvPlayerStreams streams;
  bool disposed = false;
  bool paused = true;
  bool coreIdle = true;
  bool endReached = false;
  bool waitingForCache = false;
  std::optional<bool> playing;
  std::optional<bool> completed;
  std::optional<bool> buffering;
  VideoParams params;
  std::optional<VideoParams> reportedParams;
  std::weak_ptr<RenderLoop> render;
  // Counts opens: only the newest one hands its file over.
  std::uint64_t opens = 0;

  void changed(const MediaPlayerChange& change);
  void reportFlags();
};

// The rendering thread and what it shares with libmpv's thread (the wake)
// and the UI thread (sizes, frames, the frame notice).
struct MpvPlayer::RenderLoop {
  std::unique_ptr<SoftwareFrameRenderer> renderer;
  TimedFrameQueue frames;
  glib::MainContext context = currentContextRef();
  std::weak_ptr<State> state;

  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  bool redraw = false;
  bool stop = false;
  std::atomic<int> targetWidth{0};
  std::atomic<int> targetHeight{0};
  std::atomic<int> videoWidth{0};
  std::atomic<int> videoHeight{0};
  std::atomic<bool> noticePosted{false};
  std::uint64_t serial = 0;
  std::atomic<std::int64_t> lastRenderNs{0};
  std::thread thread;

  void start() {
    renderer->onUpdate([this] { poke(false); });
    thread = std::thread([this] { loop(); });
  }

  void poke(bool forceRedraw) {
    {
      std::lock_guard lock(mutex);
      wake = true;
      redraw = redraw || forceRedraw;
    }
    woken.notify_one();
  }

  // Joins the thread and frees the renderer; blocks, so never on the UI
  // thread.
  void end() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    woken.notify_one();
    if (thread.joinable()) thread.join();
    renderer.reset();
  }

  VideoFrameSize frameSize() const {
    // Until the video's size is known the cap is not: wait for it (its
    // arrival asks for a frame).
    return frameSizeFor({targetWidth, targetHeight}, {videoWidth, videoHeight});
  }

  void loop() {
    for (;;) {
      bool forced = false;
      {
        std::unique_lock lock(mutex);
        woken.wait(lock, [this] { return wake || stop; });
        if (stop) return;
        wake = false;
        forced = std::exchange(redraw, false);
      }
      const bool due = renderer->frameDue();
      if (!due && !forced) continue;
      const auto [width, height] = frameSize();
      if (width <= 0 || height <= 0) continue;
      VideoFrame& back = frames.back();
      back.resize(width, height);
      const auto started = std::chrono::steady_clock::now();
      const auto dueIn = renderer->render(width, height, back.stride(), back.pixels());
      if (!dueIn) continue;
      const auto rendered = std::chrono::steady_clock::now();
      lastRenderNs = std::chrono::duration_cast<std::chrono::nanoseconds>(rendered - started).count();
      back.serial = ++serial;
      // Queued with its time and shown no sooner, so that picture and sound
      // agree; libmpv hands the next frame over meanwhile, so a slow render
      // does not make the next one late.
      frames.push(rendered + std::min(*dueIn, kLongestLead));
      if (noticePosted.exchange(true)) continue;
      postTo(context.get(), [weak = state, loop = this] {
        auto state = weak.lock();
        if (!state || state->disposed) return;
        loop->noticePosted = false;
        if (state->streams.frame) state->streams.frame();
      });
    }
  }
};

void MpvPlayer::State::changed(const MediaPlayerChange& change) {
  if (disposed) return;
  if (change.kind == MediaPlayerChange::Kind::fileEnded) {
    if (change.endError && streams.error) streams.error(*change.endError);
    return;
  }
  const auto& name = change.name;
  const bool yes = change.value == "yes";
  if (name == "pause") {
    paused = yes;
  } else if (name == "core-idle") {
    coreIdle = yes;
  } else if (name == "eof-reached") {
    endReached = yes;
  } else if (name == "paused-for-cache") {
    waitingForCache = yes;
  } else if (name == "time-pos") {
    if (change.value && streams.position) streams.position(millisecondsOf(change.value));
    return;
  } else if (name == "duration") {
    if (streams.duration) streams.duration(millisecondsOf(change.value));
    return;
  } else if (name == "volume") {
    const auto volume = realValue(change.value);
    if (volume && streams.volume) streams.volume(*volume);
    return;
  } else if (name.starts_with("video-params/")) {
    const int value = static_cast<int>(realValue(change.value).value_or(0));
    if (name == "video-params/w") params.width = value;
    if (name == "video-params/h") params.height = value;
    if (name == "video-params/dw") params.displayWidth = value;
    if (name == "video-params/dh") params.displayHeight = value;
    if (auto loop = render.lock()) {
      loop->videoWidth = params.displayWidth > 0 ? params.displayWidth : params.width;
      loop->videoHeight = params.displayHeight > 0 ? params.displayHeight : params.height;
      loop->poke(true);
    }
    if (reportedParams != params) {
      reportedParams = params;
      if (streams.videoParams) streams.videoParams(params);
    }
    return;
  }
  reportFlags();
}

void MpvPlayer::State::reportFlags() {
  // A wait for data is still playing; the end with keep-open is paused.
  const bool nowPlaying = !paused && !endReached && (!coreIdle || waitingForCache);
  const auto report = [](std::optional<bool>& last, bool now, const std::function<void(bool)>& stream) {
    if (last == now) return;
    last = now;
    if (stream) stream(now);
  };
  report(playing, nowPlaying, streams.playing);
  report(completed, endReached, streams.completed);
  report(buffering, waitingForCache, streams.buffering);
}

MpvPlayer::MpvPlayer(MpvPlayerOptions options) : options_(std::move(options)), state_(std::make_shared<State>()) {
  if (!MediaPlayerKit::initialize()) throw MediaPlayerError("libmpv cannot be used in this process");
  MediaPlayerSettings settings{
      .videoOutput = "libmpv",
      .protocolWhitelist = {"file"},
      .logLevel = "no",
      .options = {{"ao", options_.audioOutput},
                  {"keep-open", "yes"},
                  {"load-unsafe-playlists", "no"},
                  {"access-references", "no"},
                  {"pause", "yes"}},
  };
  if (options_.frames == VideoFrameOutput::openGl) {
    // libmpv hands each frame over ahead of its time (its own default lead)
    // and the caller draws it when it is due, so the caller's drawing of
    // one frame overlaps the wait for the next.
    settings.options.emplace_back("hwdec", "auto-safe");
  } else {
    // In memory each frame is scaled to the page by the CPU: a triangle
    // filter (widened to the scale, so a large clip shown small does not
    // alias) costs a third of the default's six taps.
    settings.options.emplace_back("zimg-scaler", "bilinear");
  }
  player_ = MediaPlayerKit::create(settings);
  if (options_.frames == VideoFrameOutput::software) {
    render_ = std::make_shared<RenderLoop>();
    render_->renderer = SoftwareFrameRenderer::create(*player_);
    render_->state = state_;
    state_->render = render_;
    render_->start();
  }
  player_->observe({"pause", "core-idle", "eof-reached", "paused-for-cache", "time-pos", "duration", "volume",
                    "video-params/w", "video-params/h", "video-params/dw", "video-params/dh"},
                   [weak = std::weak_ptr<State>(state_)](const MediaPlayerChange& change) {
                     if (auto state = weak.lock()) state->changed(change);
                   });
}

namespace {

// The libmpv player of a dropped MpvPlayer ends like a disposed one, its
// handle destroyed off this loop; nobody waits but `ended`.
Task<void> endDropped(std::shared_ptr<MediaPlayer> player, std::function<void()> ended) {
  co_await player->dispose(kDisposeCap);
  player.reset();
  if (ended) ended();
}

}  // namespace

MpvPlayer::~MpvPlayer() {
  if (state_->disposed) return;
  // Dropped without dispose: the same order, without waiting. The player's
  // own ending must start on this loop, after the renderer is gone.
  state_->disposed = true;
  state_->streams = {};
  player_->observe({}, nullptr);
  WorkerLanes::process().pool(Lane::io).post([render = std::move(render_), player = std::move(player_),
                                              ended = std::move(options_.onEnded),
                                              context = currentContextRef()]() mutable {
    if (render) render->end();
    render.reset();
    postTo(context.get(), [player = std::move(player), ended = std::move(ended)]() mutable {
      spawn(endDropped(std::move(player), std::move(ended)), "A dropped video player did not end");
    });
  });
}

void MpvPlayer::listen(MpvPlayerStreams streams) {
  if (state_->disposed) return;
  state_->streams = std::move(streams);
}

bool MpvPlayer::disposed() const {
  return state_->disposed;
}

Task<void> MpvPlayer::run(std::vector<std::string> words) {
  if (state_->disposed) throw MediaPlayerError("the player is disposed");
  if (options_.commandLog) options_.commandLog(words);
  auto player = player_;
  co_await player->command(std::move(words), kCommandTimeout);
}

Task<void> MpvPlayer::setProperty(std::string name, std::string value) {
  if (state_->disposed) throw MediaPlayerError("the player is disposed");
  if (options_.commandLog) options_.commandLog({"set", name, value});
  auto player = player_;
  co_await player->setProperty(std::move(name), std::move(value), kCommandTimeout);
}

Task<void> MpvPlayer::applyTuning(VideoPlaybackTuning tuning) {
  for (auto& [name, value] : tuning.properties) co_await setProperty(name, value);
}

Task<void> MpvPlayer::open(std::string path, bool autoplay) {
  auto state = state_;
  const std::uint64_t ticket = ++state->opens;
  co_await setProperty("pause", autoplay ? "no" : "yes");
  // Checked just before the file is handed over, on the I/O lane: the name
  // may sit on a slow mount.
  auto playable = co_await onWorker(Lane::io, [path] { return playableFilePath(path); });
  if (state->disposed || state->opens != ticket) co_return;
  if (!playable) throw MediaPlayerError("not a playable file: " + path);
  co_await run({"loadfile", *playable, "replace"});
}

Task<void> MpvPlayer::play() {
  co_await setProperty("pause", "no");
}

Task<void> MpvPlayer::pause() {
  co_await setProperty("pause", "yes");
}

Task<void> MpvPlayer::seek(Duration position) {
  co_await run({"seek", secondsText(position), "absolute"});
}

Task<void> MpvPlayer::setVolume(double volume) {
  const double limited = std::clamp(volume, 0.0, 100.0);
  co_await setProperty("volume", std::to_string(static_cast<int>(std::lround(limited))));
}

Task<void> MpvPlayer::dispose() {
  if (state_->disposed) co_return;
  state_->disposed = true;
  state_->streams = {};
  player_->observe({}, nullptr);
  auto render = std::move(render_);
  auto player = player_;
  if (render) co_await onWorker(Lane::io, [render]() { render->end(); });
  co_await player->dispose(kDisposeCap);
  if (options_.onEnded) options_.onEnded();
}

std::unique_ptr<GlFrameRenderer> MpvPlayer::makeGlRenderer(GlFrameRenderer::ProcAddress lookup, void* lookupContext) {
  if (state_->disposed) throw MediaPlayerError("the player is disposed");
  if (options_.frames != VideoFrameOutput::openGl) throw MediaPlayerError("the player draws into memory");
  return GlFrameRenderer::create(*player_, lookup, lookupContext);
}

void MpvPlayer::setRenderSize(int width, int height) {
  if (!render_) return;
  if (render_->targetWidth == width && render_->targetHeight == height) return;
  render_->targetWidth = width;
  render_->targetHeight = height;
  render_->poke(true);
}

const VideoFrame* MpvPlayer::latestFrame() {
  return render_ ? render_->frames.latest() : nullptr;
}

const VideoFrame* MpvPlayer::frameDueBy(std::chrono::steady_clock::time_point time) {
  return render_ ? render_->frames.dueBy(time) : nullptr;
}

bool MpvPlayer::frameWaitingBy(std::chrono::steady_clock::time_point time) const {
  return render_ && render_->frames.hasDueBy(time);
}

std::chrono::nanoseconds MpvPlayer::lastRenderDuration() const {
  return std::chrono::nanoseconds(render_ ? render_->lastRenderNs.load() : 0);
}

std::optional<std::string> MpvPlayer::property(const std::string& name) const {
  if (state_->disposed) return std::nullopt;
  return player_->property(name);
}

}  // namespace lumarex
