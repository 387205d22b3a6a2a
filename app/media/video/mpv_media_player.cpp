/*
 * Plays media through libmpv and turns its callback-driven interface into coroutines on one GLib
 * main loop. libmpv's wake-up call posts a drain to that loop; the drain reads the events, fires
 * the signals of awaited requests and passes errors and property changes to the listeners. The
 * player and its posted work share one core object, whose handle turns null once ending starts, so
 * later calls find the player gone while an I/O worker destroys it. Two renderers, software and
 * OpenGL, draw from a live player's handle and have to be freed before that player ends.
 */
#include <glib.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "core/main_context.hpp"
#include "core/trim_white_space.hpp"
#include "core/worker_lanes.hpp"
#include "media/video/media_player.hpp"
#include "media/video/mpv_library.hpp"
#include "media/video/one_shot_wait.hpp"

namespace lumarex {
namespace {

// libmpv's entry points; reached only once `MediaPlayerKit::initialize` has
// loaded them (every player and renderer is made after it).
const MpvLibrary& libmpv() {
  return *loadMpvLibrary();
}

// The result goes inside a libmpv option value: {"file", "https"} gives "file,https", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ',';
    out += word;
  }
  return out;
}

// What the player's events reach: it outlives the handle, because libmpv may
// call the wake-up function until the handle is destroyed, and posted drains
// may run after that.
struct Core : std::enable_shared_from_this<Core> {
  // Null from the moment ending starts. The player's methods test it before they call libmpv, so a
  // disposed player throws or answers nothing instead of using a dead handle.
  mpv_handle* handle = nullptr;
  // The main context of the thread that makes the core. Drains run there, and the listeners and
  // the pending map have no lock, so a player has to be made and used on that one loop.
  glib::MainContext context = currentContextRef();
  GLibTimers timers;
  std::atomic<bool> drainPosted{false};
  // Request ids start at 1; observed properties are registered under 0.
  std::uint64_t nextReply = 1;
  // Replies awaited, by their request id: the signal and the error code.
  struct Pending {
    OneShotSignal signal;
    int error = 0;
  };
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending;
  std::function<void(const std::string&)> errorListener;
  std::function<void(const MediaPlayerChange&)> changeListener;

  // libmpv calls this on a thread of its own, so it does no more than queue a drain. The task
  // carries a weak reference: if the core is gone when it runs, it does nothing.
  static void wake(void* data) {
    auto* core = static_cast<Core*>(data);
    // The exchange returns the old flag, so of ten wake-ups that come before the loop gets round
    // to the drain, the first posts it and nine return here.
    if (core->drainPosted.exchange(true)) return;
    postTo(core->context.get(), [weak = core->weak_from_this()] {
      if (auto core = weak.lock()) core->drain();
    });
  }

  void reportError(const std::string& text) {
    if (errorListener) errorListener(text);
  }

  void reportChange(const MediaPlayerChange& change) {
    // A copy: the listener may replace itself.
    if (auto listener = changeListener) listener(change);
  }

  void drain() {
    // Cleared before the events are read, not after. An event that arrives during the loop can
    // then queue another drain; with the reset at the end, a wake-up between the last read and the
    // reset would be lost.
    drainPosted = false;
    // Tested again for each event, because a listener called below may dispose of the player,
    // which sets the handle to null.
    while (handle != nullptr) {
      // A timeout of 0 polls without blocking the loop. The event belongs to libmpv and lasts only
      // until the next call, so whatever is kept from it is copied.
      mpv_event* event = libmpv().wait_event(handle, 0);
      if (event->event_id == MPV_EVENT_NONE) break;
      switch (event->event_id) {
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_COMMAND_REPLY: {
          auto found = pending.find(event->reply_userdata);
          // The waiter timed out and took its entry away, so the late answer is dropped. This
          // leaves the switch, not the loop.
          if (found == pending.end()) break;
          // The waiter reads this code after it resumes. It holds its own reference to the entry,
          // so the map's can be erased right after firing.
          found->second->error = event->error;
          found->second->signal.fire();
          pending.erase(found);
          break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
          const auto* message = static_cast<mpv_event_log_message*>(event->data);
          // Log text ends in a newline, which the trim takes off: prefix "demux" and text
          // "failed\n" are reported as "demux: failed".
          const std::string line = std::string(message->prefix) + ": " + message->text;
          reportError(std::string(trimWhiteSpace(line)));
          break;
        }
        case MPV_EVENT_END_FILE: {
          const auto* end = static_cast<mpv_event_end_file*>(event->data);
          MediaPlayerChange change{.kind = MediaPlayerChange::Kind::fileEnded};
          // Other reasons, such as reaching the end or being stopped, leave `endError` unset. On a
          // failure the error listener hears of it before the change listener does.
          if (end->reason == MPV_END_FILE_REASON_ERROR) {
            change.endError = libmpv().error_string(end->error);
            reportError(*change.endError);
          }
          reportChange(change);
          break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
          const auto* property = static_cast<mpv_event_property*>(event->data);
          MediaPlayerChange change{.name = property->name};
          // A property that is unavailable comes without string data. The change is still
          // reported, with its name and no value, so that a listener can see the value has gone.
          if (property->format == MPV_FORMAT_STRING && property->data != nullptr) {
            const char* text = *static_cast<char**>(property->data);
            if (text != nullptr) change.value = text;
          }
          reportChange(change);
          break;
        }
        default:
          break;
      }
    }
  }

  // Turns one asynchronous request into a return or an exception. A request libmpv would not queue
  // throws at once; otherwise the wait ends when a drain fires the entry under this id, or when
  // the limit runs out. Adding the entry after the request was sent loses no reply, since replies
  // are read by the drain, on this same loop.
  Task<void> awaitReply(std::uint64_t id, int requestStatus, std::chrono::milliseconds timeout, std::string what) {
    if (requestStatus < 0) throw MediaPlayerError(what + ": " + libmpv().error_string(requestStatus));
    // A second reference beside the map's, so the error code can still be read once the drain has
    // erased the entry. Ending the player clears the map without firing, so a request in flight at
    // that point runs on to its time limit.
    auto request = pending[id] = std::make_shared<Pending>();
    const bool replied = co_await request->signal.wait(timers, timeout);
    if (!replied) {
      pending.erase(id);
      throw MediaPlayerTimeout(what + ": no answer in time");
    }
    if (request->error < 0) throw MediaPlayerError(what + ": " + libmpv().error_string(request->error));
  }
};

class MpvMediaPlayer final : public MediaPlayer {
 public:
  explicit MpvMediaPlayer(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~MpvMediaPlayer() override {
    // A player dropped without dispose still ends, off this thread.
    if (core_->handle != nullptr) startEnding();
  }

  MediaPlayerBackend backend() const override { return MediaPlayerBackend::libmpv; }

  Task<void> setProperty(std::string name, std::string value, Duration timeout) override {
    // Kept in the coroutine's frame, so the core and its timers last through the wait even if the
    // player is dropped meanwhile.
    auto core = core_;
    if (core->handle == nullptr) throw MediaPlayerError("the player is disposed");
    const std::uint64_t id = core->nextReply++;
    // For MPV_FORMAT_STRING libmpv wants the address of a char pointer, not the pointer itself.
    const char* text = value.c_str();
    const int status = libmpv().set_property_async(core->handle, id, name.c_str(), MPV_FORMAT_STRING, &text);
    co_await core->awaitReply(id, status, timeout, "set " + name);
  }

  Task<void> command(std::vector<std::string> words, Duration timeout) override {
    auto core = core_;
    if (core->handle == nullptr) throw MediaPlayerError("the player is disposed");
    // libmpv reads the words up to a null pointer, so two words make three entries. The pointers
    // lead into `words`, which must not change before the call.
    std::vector<const char*> args;
    for (const auto& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    const std::uint64_t id = core->nextReply++;
    const int status = libmpv().command_async(core->handle, id, args.data());
    co_await core->awaitReply(id, status, timeout, words.empty() ? "command" : words.front());
  }

  // Asks libmpv directly and blocks until it answers. The string comes from libmpv's own
  // allocator, so it is copied and then given back through libmpv's `free`.
  std::optional<std::string> property(const std::string& name) override {
    if (core_->handle == nullptr) return std::nullopt;
    char* value = libmpv().get_property_string(core_->handle, name.c_str());
    if (value == nullptr) return std::nullopt;
    std::string out = value;
    libmpv().free(value);
    return out;
  }

  // Takes the picture in one blocking call and shows its sizes to `accept` before copying any
  // pixels, so an unwanted frame costs no copy. None means there was no picture to be had; a
  // result marked `refused` means there was one and `accept` turned it down. A caller can retry
  // the first case and give up on the second.
  std::optional<RawScreenshot> screenshotRaw(const std::function<bool(const RawScreenshotInfo&)>& accept) override {
    if (core_->handle == nullptr) return std::nullopt;
    const char* args[] = {"screenshot-raw", "video", nullptr};
    mpv_node result{};
    if (libmpv().command_ret(core_->handle, args, &result) < 0) return std::nullopt;
    std::optional<RawScreenshot> out;
    if (result.format == MPV_FORMAT_NODE_MAP) {
      RawScreenshotInfo info;
      const mpv_byte_array* data = nullptr;
      for (int i = 0; i < result.u.list->num; ++i) {
        const std::string key = result.u.list->keys[i];
        const mpv_node& value = result.u.list->values[i];
        if (key == "w" && value.format == MPV_FORMAT_INT64) info.reportedWidth = value.u.int64;
        if (key == "h" && value.format == MPV_FORMAT_INT64) info.reportedHeight = value.u.int64;
        if (key == "data" && value.format == MPV_FORMAT_BYTE_ARRAY) data = value.u.ba;
      }
      // `accept` is asked only after the whole map has been read, because it needs the sizes and
      // the byte count together, whatever order the entries come in.
      if (data != nullptr && data->size > 0) {
        info.byteCount = data->size;
        out.emplace();
        out->info = info;
        if (accept(info)) {
          const auto* bytes = static_cast<const std::uint8_t*>(data->data);
          out->bytes.assign(bytes, bytes + data->size);
        } else {
          out->refused = true;
        }
      }
    }
    // `data` points into this result, so it is released only after the copy.
    libmpv().free_node_contents(&result);
    return out;
  }

  void onError(std::function<void(const std::string&)> listener) override {
    core_->errorListener = std::move(listener);
  }

  void observe(std::vector<std::string> properties, std::function<void(const MediaPlayerChange&)> listener) override {
    // Stored before the properties are registered, so that the first report already finds it. A
    // further call replaces the listener but adds its registrations to the earlier ones.
    core_->changeListener = std::move(listener);
    if (core_->handle == nullptr) return;
    for (const auto& name : properties) libmpv().observe_property(core_->handle, 0, name.c_str(), MPV_FORMAT_STRING);
  }

  mpv_handle* handle() const { return core_->handle; }

  // Waits for the handle's destruction for at most `cap` and returns either way, while the worker
  // carries on. A second call returns at once, even if the first destruction is still running,
  // because the handle is already null.
  Task<void> dispose(Duration cap) override {
    if (core_->handle == nullptr) co_return;
    auto ended = startEnding();
    co_await ended.wait(core_->timers, cap);
  }

 private:
  // Destroys the handle on an I/O worker (libmpv joins its threads there,
  // which may take a while); the signal fires on this loop when it is done.
  OneShotSignal startEnding() {
    OneShotSignal ended;
    // Taken out before anything else, so a drain already queued sees null and reads no events.
    // Both callers have checked that it is not null.
    mpv_handle* handle = std::exchange(core_->handle, nullptr);
    core_->errorListener = nullptr;
    core_->changeListener = nullptr;
    core_->pending.clear();
    GMainContext* context = core_->context.get();
    // The captured core keeps the pointer given to the wake-up callback valid until
    // `terminate_destroy` has returned. `ended` is a copy that shares its state with the signal
    // returned below.
    WorkerLanes::process().pool(Lane::io).post([handle, context, core = core_, ended]() mutable {
      libmpv().terminate_destroy(handle);
      // The core's last reference goes on its own loop, with its timers.
      postTo(context, [ended, core = std::move(core)]() mutable { ended.fire(); });
    });
    return ended;
  }

  std::shared_ptr<Core> core_;
};

struct KitState {
  // Lets the check run once even when several threads ask together; the others wait for its
  // result.
  std::once_flag once;
  bool usable = false;
};

KitState& kitState() {
  // libmpv's set-up answer holds for the process: it depends only on the
  // library that was loaded and the locale start-up fixed.
  static KitState state;
  return state;
}

void setOption(mpv_handle* handle, const char* name, const std::string& value) {
  const int status = libmpv().set_option_string(handle, name, value.c_str());
  if (status < 0) throw MediaPlayerError(std::string("option ") + name + ": " + libmpv().error_string(status));
}

}  // namespace

bool MediaPlayerKit::initialize() {
  auto& state = kitState();
  std::call_once(state.once, [&state] {
    // `usable` stays false, and `libmpv()` is not called, as it would follow a null pointer.
    if (loadMpvLibrary() == nullptr) return;
    // libmpv refuses to start unless numbers use the C locale.
    mpv_handle* probe = libmpv().create();
    // The upper bits of the version hold the major number, so this asks for version 2 or later of
    // the client API.
    state.usable = probe != nullptr && (libmpv().client_api_version() >> 16) >= 2;
    if (probe != nullptr) libmpv().destroy(probe);
  });
  return state.usable;
}

std::string MediaPlayerKit::clientApiVersion() {
  if (!initialize()) return "none";
  const unsigned long version = libmpv().client_api_version();
  // The upper part is the major number and the low 16 bits are the minor one: 0x20003 gives "2.3".
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

std::unique_ptr<MediaPlayer> MediaPlayerKit::create(const MediaPlayerSettings& settings) {
  if (!initialize()) throw MediaPlayerError("libmpv cannot be used in this process");
  mpv_handle* handle = libmpv().create();
  if (handle == nullptr) throw MediaPlayerError("libmpv could not make a player");
  auto core = std::make_shared<Core>();
  core->handle = handle;
  // From here the player owns the handle, so an exception thrown further down ends it through the
  // player's destructor.
  auto player = std::make_unique<MpvMediaPlayer>(core);
  // No user configuration, scripts, key bindings or URL resolvers: a player
  // of ours opens what we hand it and nothing else.
  setOption(handle, "config", "no");
  setOption(handle, "load-scripts", "no");
  setOption(handle, "ytdl", "no");
  setOption(handle, "osc", "no");
  setOption(handle, "input-default-bindings", "no");
  setOption(handle, "input-vo-keyboard", "no");
  setOption(handle, "terminal", "no");
  // Keeps the player running with no file loaded, so that commands can be sent before the first
  // file and after one has ended.
  setOption(handle, "idle", "yes");
  if (settings.videoOutput) setOption(handle, "vo", *settings.videoOutput);
  if (settings.title) setOption(handle, "title", *settings.title);
  if (settings.muted) setOption(handle, "volume", "0");
  // The size applies to each direction separately: 8 MiB allows 8 MiB ahead of the position and
  // another 8 MiB behind it.
  if (settings.bufferSize) {
    setOption(handle, "demuxer-max-bytes", std::to_string(*settings.bufferSize));
    setOption(handle, "demuxer-max-back-bytes", std::to_string(*settings.bufferSize));
  }
  if (!settings.protocolWhitelist.empty()) {
    // libmpv splits this option at commas, and the brackets keep the list together as one value:
    // protocol_whitelist=[file,https].
    setOption(handle, "demuxer-lavf-o", "protocol_whitelist=[" + joined(settings.protocolWhitelist) + "]");
  }
  // Applied last, so the caller's options win over those set above.
  for (const auto& [name, value] : settings.options) setOption(handle, name.c_str(), value);
  libmpv().request_log_messages(handle, settings.logLevel.c_str());
  // Set before `initialize`, so that events from start-up wake the loop too.
  libmpv().set_wakeup_callback(handle, &Core::wake, core.get());
  const int status = libmpv().initialize(handle);
  if (status < 0) throw MediaPlayerError(std::string("libmpv did not start: ") + libmpv().error_string(status));
  return player;
}

namespace {

// Draws frames into memory of the caller's. An update only says that something changed, so the
// caller then asks `frameDue`, and if a frame is there calls `render`, which returns how long to
// hold the picture before showing it.
class MpvSoftwareFrameRenderer final : public SoftwareFrameRenderer {
 public:
  MpvSoftwareFrameRenderer(mpv_handle* handle, mpv_render_context* context) : handle_(handle), context_(context) {}
  ~MpvSoftwareFrameRenderer() override {
    // Waits for libmpv's video thread to let go; after it no update comes.
    libmpv().render_context_free(context_);
  }

  void onUpdate(std::function<void()> wake) override {
    // Stored before libmpv learns of the callback, which may come straight away. It runs on
    // whatever thread libmpv calls from, so it should only pass the work on and not call libmpv
    // itself.
    wake_ = std::move(wake);
    libmpv().render_context_set_update_callback(context_, &MpvSoftwareFrameRenderer::updated, this);
  }

  bool frameDue() override { return (libmpv().render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0; }

  std::optional<std::chrono::microseconds> render(int width, int height, std::size_t stride, void* pixels) override {
    // libmpv hands frames over ahead of their time and would otherwise hold
    // this thread until then; the caller waits instead, after the work.
    mpv_render_frame_info next{};
    mpv_render_param info{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next};
    // Read before rendering, which uses up the waiting frame this describes.
    const bool timed = libmpv().render_context_get_info(context_, info) >= 0 && next.target_time > 0;
    int size[2] = {width, height};
    // Four bytes a pixel, so `stride` must be at least 4 * width and `pixels` must have room for
    // `height` rows of it.
    char format[] = "bgr0";
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_render(context_, params) < 0) return std::nullopt;
    if (!timed) return std::chrono::microseconds(0);
    // The time left on libmpv's own clock: a target of 5,000,000 at 4,990,000 gives 10,000
    // microseconds, and a frame already late gives 0.
    return std::chrono::microseconds(std::max<std::int64_t>(0, next.target_time - libmpv().get_time_us(handle_)));
  }

 private:
  static void updated(void* data) {
    auto* self = static_cast<MpvSoftwareFrameRenderer*>(data);
    if (self->wake_) self->wake_();
  }

  // The player's handle, for its clock; it outlives this renderer.
  mpv_handle* handle_;
  mpv_render_context* context_;
  std::function<void()> wake_;
};

}  // namespace

std::unique_ptr<SoftwareFrameRenderer> SoftwareFrameRenderer::create(MediaPlayer& player) {
  // Refuses a player of another backend and one already disposed. The context made below is bound
  // to the handle, so the renderer has to be destroyed before the player is.
  auto* mpv = dynamic_cast<MpvMediaPlayer*>(&player);
  if (mpv == nullptr || mpv->handle() == nullptr) throw MediaPlayerError("not a libmpv player");
  char apiType[] = MPV_RENDER_API_TYPE_SW;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, apiType},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context* context = nullptr;
  const int status = libmpv().render_context_create(&context, mpv->handle(), params);
  if (status < 0) throw MediaPlayerError(std::string("libmpv's software renderer: ") + libmpv().error_string(status));
  return std::make_unique<MpvSoftwareFrameRenderer>(mpv->handle(), context);
}

namespace {

// Draws frames into an OpenGL framebuffer. Creating, rendering and destroying all need the same GL
// context to be current on the calling thread. `waitingFrameDueIn` lets that thread plan its
// drawing, since `render` does not wait for a frame's time.
class MpvGlFrameRenderer final : public GlFrameRenderer {
 public:
  MpvGlFrameRenderer(mpv_handle* handle, mpv_render_context* context) : handle_(handle), context_(context) {}
  ~MpvGlFrameRenderer() override {
    // Frees libmpv's GL objects in the context current now; after it no
    // update comes.
    libmpv().render_context_free(context_);
  }

  void onUpdate(std::function<void()> wake) override {
    wake_ = std::move(wake);
    libmpv().render_context_set_update_callback(context_, &MpvGlFrameRenderer::updated, this);
  }

  bool frameDue() override { return (libmpv().render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0; }

  std::optional<std::chrono::microseconds> waitingFrameDueIn() override {
    mpv_render_frame_info next{};
    mpv_render_param info{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next};
    if (libmpv().render_context_get_info(context_, info) < 0) return std::nullopt;
    // None means that no frame is waiting, unlike 0, which means draw it now.
    if ((next.flags & MPV_RENDER_FRAME_INFO_PRESENT) == 0) return std::nullopt;
    // A redraw (a seek or a paused frame) has no time of its own.
    if ((next.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0 || next.target_time <= 0) return std::chrono::microseconds(0);
    return std::chrono::microseconds(std::max<std::int64_t>(0, next.target_time - libmpv().get_time_us(handle_)));
  }

  bool render(int framebuffer, int width, int height, bool flipY) override {
    mpv_opengl_fbo target{.fbo = framebuffer, .w = width, .h = height, .internal_format = 0};
    int flip = flipY ? 1 : 0;
    // The UI thread never waits here: it draws a frame once it is due.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_render(context_, params) < 0) return false;
    libmpv().render_context_report_swap(context_);
    return true;
  }

 private:
  static void updated(void* data) {
    auto* self = static_cast<MpvGlFrameRenderer*>(data);
    if (self->wake_) self->wake_();
  }

  // The player's handle, for its clock; it outlives this renderer.
  mpv_handle* handle_;
  mpv_render_context* context_;
  std::function<void()> wake_;
};

}  // namespace

std::unique_ptr<GlFrameRenderer> GlFrameRenderer::create(MediaPlayer& player, ProcAddress lookup, void* lookupContext) {
  auto* mpv = dynamic_cast<MpvMediaPlayer*>(&player);
  if (mpv == nullptr || mpv->handle() == nullptr) throw MediaPlayerError("not a libmpv player");
  char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
  // libmpv finds its GL functions through `lookup` and hands `lookupContext` back to it with each
  // call.
  mpv_opengl_init_params init{.get_proc_address = lookup, .get_proc_address_ctx = lookupContext};
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, apiType},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context* context = nullptr;
  const int status = libmpv().render_context_create(&context, mpv->handle(), params);
  if (status < 0) throw MediaPlayerError(std::string("libmpv's OpenGL renderer: ") + libmpv().error_string(status));
  return std::make_unique<MpvGlFrameRenderer>(mpv->handle(), context);
}

std::string mediaFileUri(const std::string& absolutePath) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, &error);
  if (uri == nullptr) {
    // Copied before the error that owns the text is freed.
    std::string message = error != nullptr ? error->message : "not an absolute path";
    g_clear_error(&error);
    throw MediaPlayerError(message);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace lumarex
