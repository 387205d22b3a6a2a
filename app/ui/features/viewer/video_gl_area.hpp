#pragma once

#include <gtkmm/glarea.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "media/video/media_player.hpp"
#include "media/video/video_frame_size.hpp"
#include "screen_logic/viewer/zoom_geometry.hpp"
#include "services/media_player/mpv_player.hpp"

namespace lumarex::ui {

struct VideoGlAreaCallbacks {
  // The area's GL context is made: a player may be attached now.
  std::function<void()> onReady;
  // The context could not be made, or a frame could not be drawn; the
  // renderer is gone by then. Called at most once.
  std::function<void(const std::string& why)> onFailed;
  // libmpv handed a frame over (also while paused, and a redraw).
  std::function<void()> onFrame;
  // The context went (the area unrealized) while a player was attached:
  // libmpv has dropped the player's video.
  std::function<void()> onLost;
  // Where the picture goes, in the area's coordinates; black around it.
  std::function<ViewerRect()> picture;
};

// Draws a libmpv player's picture with OpenGL: libmpv renders each frame
// into a framebuffer of the frame's size (never more pixels than the video
// has), which is then stretched onto the picture's rectangle. libmpv hands
// each frame over a little ahead of its time (woken from its thread onto
// this loop); the area draws it in the first frame of the window shown at
// or after that time, following the frame clock until then. Any other
// repaint shows the frame drawn last again without asking libmpv, so a
// frame never shows before its time.
class VideoGlArea : public Gtk::GLArea {
 public:
  explicit VideoGlArea(VideoGlAreaCallbacks callbacks);
  ~VideoGlArea() override;

  // Realized with a context that can draw.
  bool ready() const { return ready_; }
  // Makes `player`'s GL renderer in this area's context; false (after
  // onFailed) when libmpv cannot use it. Only once ready.
  bool attach(MpvPlayer& player);
  // Frees the renderer with this area's context current; before the player
  // is disposed.
  void detach();
  bool attached() const { return renderer_ != nullptr; }
  void setVideoSize(VideoFrameSize size);
  // Where the newest frame was drawn, in the area's coordinates.
  std::optional<ViewerRect> lastPicture() const { return lastPicture_; }
  // Frames libmpv drew for the area: each frame of the clip once, and the
  // shown one again into a new framebuffer (the picture resized).
  int framesDrawn() const { return framesDrawn_; }

 protected:
  void on_realize() override;
  void on_unrealize() override;
  bool on_render(const Glib::RefPtr<Gdk::GLContext>& context) override;

 private:
  void fail(const std::string& why);
  void freeTargets();
  // False when the framebuffer cannot be made; a new one holds no frame.
  bool ensureTarget(VideoFrameSize size);
  void frameHandedOver();
  bool waitingFrameDue();
  void followFrameClock(bool on);

  VideoGlAreaCallbacks callbacks_;
  std::unique_ptr<GlFrameRenderer> renderer_;
  VideoFrameSize videoSize_;
  // The framebuffer libmpv draws into and its texture.
  unsigned framebuffer_ = 0;
  unsigned texture_ = 0;
  VideoFrameSize targetSize_;
  bool ready_ = false;
  bool failed_ = false;
  std::optional<ViewerRect> lastPicture_;
  // Whether the framebuffer holds a frame for the picture's size.
  bool targetDrawn_ = false;
  // When the frame libmpv handed over is due; none while none waits.
  std::optional<std::chrono::steady_clock::time_point> waitingDue_;
  guint tickId_ = 0;
  int framesDrawn_ = 0;
  std::shared_ptr<std::atomic<bool>> renderPosted_ = std::make_shared<std::atomic<bool>>(false);
  LifeGuard life_;
};

}  // namespace lumarex::ui
