#include "ui/features/viewer/album_video_player.hpp"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "core/async.hpp"
#include "core/log.hpp"
#include "services/media_player/playback_time.hpp"
#include "ui/toolkit/frame_show_time.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr std::chrono::milliseconds kControlsFade{180};
// How long a page opened to play waits for its first frame before it starts
// anyway.
constexpr std::chrono::milliseconds kFirstFrameWait{1000};
// The failure panel's text wraps within about 360 pixels.
constexpr int kFailureTextChars = 45;

// Fits `aspect` (width / height) whole and centred into a `width` x
// `height` box.
ViewerRect contained(double aspect, double width, double height) {
  if (!(aspect > 0) || !(width > 0) || !(height > 0)) return {0, 0, width, height};
  double w = width, h = width / aspect;
  if (h > height) {
    h = height;
    w = height * aspect;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

Task<void> disposePlayer(std::shared_ptr<MpvPlayer> player) {
  co_await player->dispose();
}

// Runs a step of `player`, keeping the player alive until it ends even when
// the page goes first.
void runOn(std::shared_ptr<MpvPlayer> player, std::function<Task<void>(MpvPlayer&)> step) {
  spawn([](std::shared_ptr<MpvPlayer> player, std::function<Task<void>(MpvPlayer&)> step) -> Task<void> {
    co_await step(*player);
  }(std::move(player), std::move(step)));
}

// How long before a frame's own time the page may paint it: half a tick of
// the frame clock when the clock does not say its interval.
constexpr std::chrono::microseconds kHalfTick{8333};

}  // namespace

// On the software path: draws the newest frame into the contained rectangle
// and asks the player for frames of that size in device pixels. On the GL
// path the GL area above draws, and moves with the view.
class AlbumVideoPlayer::VideoCanvas final : public ZoomableDrawable {
 public:
  explicit VideoCanvas(AlbumVideoPlayer& page) : page_(page) {}

  void drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) override {
    if (page_.glArea_) return;
    cr->set_source_rgb(0, 0, 0);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    const ViewerRect rect = page_.pictureIn(width, height);
    if (!page_.player_ || rect.empty()) return;
    const int scale = page_.surface_ ? page_.surface_->get_scale_factor() : 1;
    page_.player_->setRenderSize(static_cast<int>(std::lround(rect.width * scale)),
                                 static_cast<int>(std::lround(rect.height * scale)));
    const VideoFrame* frame = page_.player_->frameDueBy(page_.showTime());
    if (frame == nullptr || frame->empty()) return;
    if (frame->serial != page_.lastPaintedSerial_) {
      ++page_.framesPainted_;
      page_.lastPaintedSerial_ = frame->serial;
    }
    // "bgr0" in memory is Cairo's RGB24 on a little-endian machine.
    auto surface = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->pixels()), Cairo::FORMAT_RGB24,
                                               frame->width(), frame->height(), static_cast<int>(frame->stride()));
    cr->save();
    cr->translate(rect.left, rect.top);
    cr->scale(rect.width / frame->width(), rect.height / frame->height());
    cr->set_source(surface, 0, 0);
    auto pattern = cr->get_source();
    cairo_pattern_set_filter(pattern->cobj(), CAIRO_FILTER_GOOD);
    cr->paint();
    cr->restore();
    surface->finish();
  }

  void viewChanged() override {
    if (page_.glArea_) page_.glArea_->queue_render();
  }

 private:
  AlbumVideoPlayer& page_;
};

AlbumVideoPlayer::AlbumVideoPlayer(LocaleScope& scope, AlbumVideoServices& services, AlbumVideoPage page)
    : scope_(scope),
      services_(services),
      page_(std::move(page)),
      canvas_(std::make_unique<VideoCanvas>(*this)),
      buffering_(Gtk::ORIENTATION_VERTICAL),
      controls_(scope, AlbumVideoControlsCallbacks{
                           .onPlayPause =
                               [this] {
                                 interacted();
                                 togglePlayPause();
                               },
                           .onMute =
                               [this] {
                                 interacted();
                                 toggleMuted();
                               },
                           .onScrubStart =
                               [this](double fraction) {
                                 if (page_.onScrubStart) page_.onScrubStart();
                                 state_.seekPreview = fraction;
                               },
                           .onScrubMove =
                               [this](double fraction) {
                                 interacted();
                                 state_.seekPreview = fraction;
                               },
                           .onScrubEnd =
                               [this](double fraction) {
                                 interacted();
                                 const bool dragged = state_.seekPreview.has_value();
                                 state_.seekPreview.reset();
                                 if (dragged && page_.onScrubEnd) page_.onScrubEnd();
                                 seekToFraction(fraction);
                                 changed();
                               },
                       }),
      controlsFade_(controls_, kControlsFade, curves::easeOutCubic),
      failure_(Gtk::ORIENTATION_VERTICAL),
      failurePanel_(Gtk::ORIENTATION_VERTICAL),
      retry_(
          scope, [&scope] { return catalogueOf(scope).retryAction(); }, BaseButtonTone::primary, [this] { retry(); },
          "view-refresh-symbolic") {
  set_name("album-video-player");
  // The page is black whatever the theme: around the picture and behind the
  // failure panel.
  signal_draw().connect(
      [](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgb(0, 0, 0);
        cr->paint();
        return false;
      },
      false);

  auto callbacks = page_.surfaceCallbacks;
  callbacks.onTap = [this] {
    if (page_.onTap) page_.onTap();
  };
  surface_ = std::make_unique<ZoomableMediaSurfaceView>(*canvas_, callbacks, page_.carryPredictor);
  surface_->set_name("album-video-surface");
  surface_->setContent(page_.item.aspectRatio, std::nullopt, page_.item.path);
  surface_->setCurrent(page_.isCurrent);
  if (services_.drawing == VideoDrawing::openGlWhenPossible) {
    glArea_ = std::make_unique<VideoGlArea>(VideoGlAreaCallbacks{
        .onReady = [this] { attachGl(); },
        .onFailed =
            [this](const std::string& why) {
              log::warning("The video page draws in memory: OpenGL failed (" + why + ")");
              // Not from inside the area's own call.
              Glib::signal_idle().connect_once([this, token = life_.token()] {
                if (token) useSoftwareDrawing();
              });
            },
        .onFrame =
            [this] {
              if (std::exchange(playsOnFirstFrame_, false)) startOnFirstFrame();
            },
        .onLost =
            [this] {
              Glib::signal_idle().connect_once([this, token = life_.token()] {
                // libmpv dropped the video with the context: a new player
                // opens the item again once the area has one.
                if (!token || !player_ || !glArea_) return;
                stopPlayer();
                if (page_.holdsPlayer) startPlayer();
              });
            },
        .picture = [this] { return pictureOnScreen(); },
    });
  }
  picture_.set_name("album-video-picture");
  picture_.add(*surface_);
  if (glArea_) {
    // Above the surface, which takes the input below it.
    picture_.add_overlay(*glArea_);
    picture_.set_overlay_pass_through(*glArea_, true);
  }
  videoLayers_.add(picture_);

  buffering_.set_name("album-video-buffering");
  buffering_.override_background_color(Gdk::RGBA("rgba(0,0,0,0.45)"));
  spinner_.set_size_request(40, 40);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  buffering_.pack_start(spinner_, true, true);
  videoLayers_.add_overlay(buffering_);
  videoLayers_.set_overlay_pass_through(buffering_, true);
  buffering_.set_no_show_all(true);

  videoLayers_.add_overlay(controls_);
  controlsFade_.signal_value().connect([this](double value) {
    controls_.set_opacity(value);
    // Hidden controls take no input: it reaches the page below.
    const bool shown = value > 0;
    videoLayers_.set_overlay_pass_through(controls_, !shown);
    controls_.set_child_visible(shown);
  });
  controlsFade_.setValue(page_.controlsVisible ? 1.0 : 0.0);

  failure_.set_name("album-video-failure");
  failure_.signal_draw().connect(
      [](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgb(0, 0, 0);
        cr->paint();
        return false;
      },
      false);
  failure_.set_app_paintable(true);
  failurePanel_.set_halign(Gtk::ALIGN_CENTER);
  failurePanel_.set_valign(Gtk::ALIGN_CENTER);
  failurePanel_.set_spacing(12);
  failurePanel_.set_margin_start(24);
  failurePanel_.set_margin_end(24);
  failure_.pack_start(failurePanel_, true, true);
  failureIcon_.set_from_icon_name("media-playback-pause-symbolic", Gtk::ICON_SIZE_DIALOG);
  failureIcon_.set_pixel_size(48);
  for (Gtk::Label* label : {&failureTitle_, &failureText_}) {
    label->set_line_wrap(true);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_max_width_chars(kFailureTextChars);
    label->override_color(Gdk::RGBA("#ffffff"));
  }
  // The title's larger type wraps sooner.
  failureTitle_.set_max_width_chars(kFailureTextChars * 2 / 3);
  failureTitle_.set_name("album-video-failure-title");
  failureTitle_.get_style_context()->add_class("title-3");
  failureIcon_.override_color(Gdk::RGBA("#ffffff"));
  bindLabel(scope_, failureTitle_, [this] { return catalogueOf(scope_).videoPlaybackFailedTitle(); });
  bindLabel(scope_, failureText_, [this] { return catalogueOf(scope_).videoPlaybackFailedDescription(); });
  retry_.set_name("album-video-retry");
  retry_.set_halign(Gtk::ALIGN_CENTER);
  failurePanel_.pack_start(failureIcon_, false, false);
  failurePanel_.pack_start(failureTitle_, false, false);
  failurePanel_.pack_start(failureText_, false, false);
  failurePanel_.pack_start(retry_, false, false);

  stack_.add(videoLayers_, "video");
  stack_.add(failure_, "failed");
  add(stack_);
  show_all();
  stack_.set_visible_child("video");

  controls_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    if (!page_.onControlsHeightChanged) return;
    const double height = allocation.get_height();
    if (reportedControlsHeight_ && std::abs(*reportedControlsHeight_ - height) < 0.5) return;
    reportedControlsHeight_ = height;
    Glib::signal_idle().connect_once([this, token = life_.token(), height] {
      if (token && page_.onControlsHeightChanged) page_.onControlsHeightChanged(height);
    });
  });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachToToplevel(); });

  if (services_.appLockChanges != nullptr) {
    lockChanged_ = services_.appLockChanges->signal_changed().connect([this] {
      if (services_.appLock != nullptr && services_.appLock->locked() && state_.playing)
        runOn(player_, [](MpvPlayer& p) { return p.pause(); });
    });
  }

  if (page_.holdsPlayer) {
    startPlayer();
  } else {
    changed();
  }
}

void AlbumVideoPlayer::startPlayer() {
  auto options = services_.playerOptions;
  options.frames = glArea_ ? VideoFrameOutput::openGl : VideoFrameOutput::software;
  try {
    player_ = std::make_shared<MpvPlayer>(options);
  } catch (const MediaPlayerError&) {
    markFailed();
    return;
  }
  bindPlayerStreams();
  if (glArea_) {
    openWaitsForGl_ = true;
    attachGl();
    realizeGlArea();
  } else {
    tasks_.start(applyTuningThenOpen(), "Video page did not open");
  }
  changed();
}

void AlbumVideoPlayer::realizeGlArea() {
  // A page aside is not shown yet, but its player opens its file ahead:
  // its area makes its context as soon as the page is in a window.
  if (!glArea_ || glArea_->get_realized() || toplevel_ == nullptr) return;
  Glib::signal_idle().connect_once([this, token = life_.token()] {
    if (token && glArea_ && !glArea_->get_realized() && toplevel_ != nullptr)
      gtk_widget_realize(GTK_WIDGET(glArea_->gobj()));
  });
}

void AlbumVideoPlayer::attachGl() {
  if (!glArea_ || !player_ || !glArea_->ready() || glArea_->attached()) return;
  // A refusal falls back through the area's failure.
  if (!glArea_->attach(*player_)) return;
  if (std::exchange(openWaitsForGl_, false)) tasks_.start(applyTuningThenOpen(), "Video page did not open");
}

void AlbumVideoPlayer::useSoftwareDrawing() {
  if (!glArea_) return;
  const bool hadPlayer = player_ != nullptr;
  stopPlayer();
  static_cast<Gtk::Container&>(picture_).remove(*glArea_);
  glArea_.reset();
  surface_->queue_draw();
  if (hadPlayer && page_.holdsPlayer) startPlayer();
}

VideoPath AlbumVideoPlayer::videoPath() const {
  if (!glArea_) return VideoPath::software;
  return glArea_->ready() ? VideoPath::openGl : VideoPath::undecided;
}

ViewerRect AlbumVideoPlayer::pictureIn(double width, double height) const {
  const auto& size = state_.videoSize;
  const double aspect = size ? size->width / size->height : page_.item.aspectRatio;
  return contained(aspect, width, height);
}

ViewerRect AlbumVideoPlayer::pictureOnScreen() const {
  return surface_->toScreen(pictureIn(surface_->get_allocated_width(), surface_->get_allocated_height()));
}

void AlbumVideoPlayer::stopPlayer() {
  if (!player_) return;
  // Every task of the page works on its player: they go first.
  tasks_.stopAll();
  openWaitsForGl_ = false;
  if (glArea_) {
    // libmpv's GL renderer goes before its player.
    glArea_->detach();
    glArea_->setVideoSize({});
  }
  if (services_.screenAwake != nullptr) services_.screenAwake->setVideoPlaying(this, false);
  setInhibited(false);
  followFrameClock(false);
  playsOnFirstFrame_ = false;
  firstFrameWait_.disconnect();
  player_->listen({});
  // Runs to its end on its own: the page may go before the player has
  // ended, and the teardown holds only the player.
  spawn(disposePlayer(std::move(player_)), "Video player did not end");
  // What the player reported goes with it, as when the page is built anew.
  state_ = AlbumVideoPlayerState{};
  surface_->setContent(page_.item.aspectRatio, std::nullopt, page_.item.path);
  surface_->queue_draw();
  changed();
}

AlbumVideoPlayer::~AlbumVideoPlayer() {
  life_.revoke();
  lockChanged_.disconnect();
  toplevelState_.disconnect();
  toplevelHidden_.disconnect();
  firstFrameWait_.disconnect();
  followFrameClock(false);
  if (services_.screenAwake != nullptr) services_.screenAwake->setVideoPlaying(this, false);
  setInhibited(false);
  if (player_) {
    if (glArea_) glArea_->detach();
    player_->listen({});
    // Runs to its end on its own: the page is going with its scope, and
    // the player's teardown is awaited after it, holding only the player.
    spawn(disposePlayer(std::move(player_)), "Video player did not end");
  }
}

void AlbumVideoPlayer::bindPlayerStreams() {
  player_->listen({
      .playing =
          [this](bool playing) {
            if (services_.screenAwake != nullptr) services_.screenAwake->setVideoPlaying(this, playing);
            state_.playing = playing;
            setInhibited(playing);
            followFrameClock(playing);
            changed();
          },
      .completed =
          [this](bool completed) {
            state_.completed = completed;
            changed();
          },
      .position =
          [this](std::chrono::milliseconds position) {
            if (state_.playing) noteAppActivity(services_.appLock);
            state_.position = position;
            changed();
          },
      .duration =
          [this](std::chrono::milliseconds duration) {
            state_.duration = duration;
            changed();
          },
      .volume =
          [this](double volume) {
            state_.volume = volume;
            changed();
          },
      .buffering =
          [this](bool buffering) {
            state_.buffering = buffering;
            changed();
          },
      .videoParams =
          [this](const VideoParams& params) {
            const int width = params.displayWidth > 0 ? params.displayWidth : params.width;
            const int height = params.displayHeight > 0 ? params.displayHeight : params.height;
            std::optional<ViewerSize> size;
            if (width >= 1 && height >= 1) size = ViewerSize{static_cast<double>(width), static_cast<double>(height)};
            if (glArea_) glArea_->setVideoSize({width, height});
            if (size == state_.videoSize) return;
            state_.videoSize = size;
            surface_->setContent(page_.item.aspectRatio, size, page_.item.path);
            changed();
          },
      .error =
          [this](const std::string&) {
            if (services_.tuning.retriesInSoftware() && !state_.retriedInSoftware) {
              state_.retriedInSoftware = true;
              tasks_.start([](AlbumVideoPlayer* self, std::shared_ptr<MpvPlayer> player) -> Task<void> {
                co_await player->setProperty("hwdec", "no");
                co_await self->openCurrentItem();
              }(this, player_));
              return;
            }
            markFailed();
          },
      .frame =
          [this] {
            if (std::exchange(playsOnFirstFrame_, false)) startOnFirstFrame();
            // While playing, the frame clock's ticks paint each frame at its
            // time; a frame of a paused player shows at once.
            if (player_ && player_->frameWaitingBy(std::chrono::steady_clock::now() + kHalfTick))
              surface_->queue_draw();
          },
  });
}

Task<void> AlbumVideoPlayer::applyTuningThenOpen() {
  auto player = player_;
  try {
    co_await player->applyTuning(services_.tuning);
  } catch (const MediaPlayerError&) {
    markFailed();
    co_return;
  }
  co_await openCurrentItem();
}

Task<void> AlbumVideoPlayer::openCurrentItem() {
  auto player = player_;
  const std::string path = page_.item.path;
  // The path itself is the source here; an empty one has none.
  const std::optional<std::string> source = path.empty() ? std::nullopt : std::optional(path);
  if (!source) {
    markFailed();
    co_return;
  }
  // The page opens its file paused and starts it once the first frame is
  // there: the decoder's start (a large clip's first frames take a while)
  // is then not counted against the clock, which would drop frames to catch
  // up.
  const bool afterFirstFrame = page_.isCurrent;
  playsOnFirstFrame_ = afterFirstFrame;
  firstFrameWait_.disconnect();
  try {
    co_await player->open(*source, page_.isCurrent && !afterFirstFrame);
  } catch (const MediaPlayerError&) {
    // A newer open owns the page now; its outcome is the one that counts.
    if (page_.item.path == path) {
      playsOnFirstFrame_ = false;
      markFailed();
    }
    co_return;
  }
  if (!playsOnFirstFrame_ || page_.item.path != path) co_return;
  // A file without pictures never brings a frame: it starts after a
  // moment all the same.
  // Two opens of the same clip may both get here: the later wait replaces
  // the earlier one, which must not outlive the page.
  firstFrameWait_.disconnect();
  firstFrameWait_ = Glib::signal_timeout().connect(
      [this, token = life_.token()] {
        if (token && std::exchange(playsOnFirstFrame_, false)) startOnFirstFrame();
        return false;
      },
      static_cast<unsigned>(kFirstFrameWait.count()));
}

void AlbumVideoPlayer::startOnFirstFrame() {
  firstFrameWait_.disconnect();
  if (player_ && page_.isCurrent && !state_.failed) tasks_.start(resumePlayback());
}

std::chrono::steady_clock::time_point AlbumVideoPlayer::showTime() const {
  return frameShowTime(surface_ ? GTK_WIDGET(surface_->gobj()) : nullptr);
}

void AlbumVideoPlayer::followFrameClock(bool on) {
  if (glArea_ || !surface_) on = false;
  if (on == (tickId_ != 0)) return;
  if (!on) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(surface_->gobj()), std::exchange(tickId_, 0));
    return;
  }
  // Each tick paints the frame due by the time it is shown, if one is new.
  tickId_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(surface_->gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<AlbumVideoPlayer*>(data);
        if (self->player_ && self->player_->frameWaitingBy(self->showTime())) self->surface_->queue_draw();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

Task<void> AlbumVideoPlayer::resumePlayback() {
  auto player = player_;
  if (state_.completed) co_await player->seek(std::chrono::milliseconds(0));
  co_await player->play();
}

void AlbumVideoPlayer::togglePlayPause() {
  if (!player_) return;
  if (state_.playing) {
    runOn(player_, [](MpvPlayer& p) { return p.pause(); });
  } else {
    tasks_.start(resumePlayback());
  }
}

void AlbumVideoPlayer::toggleMuted() {
  if (player_)
    runOn(player_, [volume = toggledMuteVolume(state_.volume)](MpvPlayer& p) { return p.setVolume(volume); });
}

void AlbumVideoPlayer::seekToFraction(double fraction) {
  if (!player_ || state_.duration.count() <= 0) return;
  runOn(player_, [target = seekTargetForFraction(state_.duration, fraction)](MpvPlayer& p) { return p.seek(target); });
}

void AlbumVideoPlayer::markFailed() {
  state_.failed = true;
  state_.buffering = false;
  changed();
}

void AlbumVideoPlayer::retry() {
  state_.failed = false;
  state_.buffering = true;
  changed();
  if (player_ && !openWaitsForGl_) tasks_.start(openCurrentItem(), "Video page did not open");
}

void AlbumVideoPlayer::update(AlbumVideoPage page) {
  const bool pathChanged = page.item.path != page_.item.path;
  const bool currentChanged = page.isCurrent != page_.isCurrent;
  const bool controlsChanged = page.controlsVisible != page_.controlsVisible;
  const bool playerChanged = page.holdsPlayer != page_.holdsPlayer;
  page_ = std::move(page);
  auto callbacks = page_.surfaceCallbacks;
  callbacks.onTap = [this] {
    if (page_.onTap) page_.onTap();
  };
  surface_->setCallbacks(callbacks);
  surface_->setCarryPredictor(page_.carryPredictor);
  surface_->setCurrent(page_.isCurrent);
  controls_.setInsets(static_cast<int>(page_.controlsInsets.left), static_cast<int>(page_.controlsInsets.right),
                      static_cast<int>(page_.controlsInsets.bottom));
  if (controlsChanged) setControlsShown(page_.controlsVisible);
  if (playerChanged && !page_.holdsPlayer) stopPlayer();
  if (playerChanged && page_.holdsPlayer) {
    // A new player opens the page's item as it is now, playing if current.
    if (pathChanged) {
      state_ = AlbumVideoPlayerState{};
      surface_->setContent(page_.item.aspectRatio, std::nullopt, page_.item.path);
    }
    startPlayer();
  } else if (pathChanged) {
    const double volume = state_.volume;
    state_ = AlbumVideoPlayerState{};
    state_.volume = volume;
    surface_->setContent(page_.item.aspectRatio, std::nullopt, page_.item.path);
    changed();
    // A player still waiting for its GL renderer opens the item shown then:
    // a file opened before the renderer is made has no picture for good.
    if (player_ && !openWaitsForGl_) tasks_.start(openCurrentItem(), "Video page did not open");
  } else if (currentChanged && player_ && !state_.failed) {
    // A page that is no longer current does not start on its first frame.
    playsOnFirstFrame_ = false;
    firstFrameWait_.disconnect();
    if (page_.isCurrent) {
      tasks_.start(resumePlayback());
    } else {
      runOn(player_, [](MpvPlayer& p) { return p.pause(); });
    }
  }
}

void AlbumVideoPlayer::setControlsShown(bool shown) {
  if (shown) {
    controlsFade_.forward();
  } else {
    controlsFade_.reverse();
  }
}

void AlbumVideoPlayer::changed() {
  stack_.set_visible_child(state_.failed ? "failed" : "video");
  buffering_.set_visible(state_.buffering && !state_.failed);
  if (state_.buffering && !state_.failed) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  controls_.setState(AlbumVideoControlsState{
      .playing = state_.playing,
      .completed = state_.completed,
      .position = state_.position,
      .duration = state_.duration,
      .volume = state_.volume,
      .seekPreview = state_.seekPreview,
  });
}

void AlbumVideoPlayer::interacted() {
  if (page_.onControlsInteraction) page_.onControlsInteraction();
}

void AlbumVideoPlayer::attachToToplevel() {
  auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (toplevel == toplevel_) return;
  toplevelState_.disconnect();
  toplevelHidden_.disconnect();
  setInhibited(false);
  toplevel_ = toplevel;
  if (toplevel_ == nullptr) return;
  if (player_) realizeGlArea();
  // An iconified or hidden window is the desktop's "paused": playback stops
  // and waits for the user.
  toplevelState_ = toplevel_->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        if ((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0 && state_.playing && player_) {
          runOn(player_, [](MpvPlayer& p) { return p.pause(); });
        }
        return false;
      },
      false);
  toplevelHidden_ = toplevel_->signal_hide().connect([this] {
    if (state_.playing && player_) runOn(player_, [](MpvPlayer& p) { return p.pause(); });
  });
  setInhibited(state_.playing);
}

void AlbumVideoPlayer::setInhibited(bool on) {
  if (!on) {
    if (inhibitCookie_ != 0 && inhibitApp_ != nullptr) gtk_application_uninhibit(inhibitApp_, inhibitCookie_);
    if (inhibitApp_ != nullptr) g_object_unref(inhibitApp_);
    inhibitApp_ = nullptr;
    inhibitCookie_ = 0;
    return;
  }
  if (inhibitCookie_ != 0 || toplevel_ == nullptr) return;
  GtkApplication* app = gtk_window_get_application(toplevel_->gobj());
  if (app == nullptr) return;
  inhibitCookie_ = gtk_application_inhibit(app, toplevel_->gobj(), GTK_APPLICATION_INHIBIT_IDLE, "Playing a video");
  if (inhibitCookie_ != 0) inhibitApp_ = GTK_APPLICATION(g_object_ref(app));
}

}  // namespace lumarex::ui
