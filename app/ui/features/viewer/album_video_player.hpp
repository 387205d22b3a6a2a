#pragma once

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album_media_item.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "services/media_player/mpv_player.hpp"
#include "services/viewer/media_viewer_holds.hpp"
#include "ui/features/viewer/album_video_controls.hpp"
#include "ui/features/viewer/video_gl_area.hpp"
#include "ui/features/viewer/zoomable_media_surface_view.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/video_drawing.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// What the viewer tells a video page; changed with `AlbumVideoPlayer::update`.
struct AlbumVideoPage {
  AlbumMediaItem item;
  bool isCurrent = false;
  bool controlsVisible = true;
  // Whether the page may hold a player now: without one it shows black and
  // decodes nothing; taking it away frees the player.
  bool holdsPlayer = true;
  ViewerInsets controlsInsets;
  std::function<void()> onTap;
  std::function<void()> onControlsInteraction;
  std::function<void()> onScrubStart;
  std::function<void()> onScrubEnd;
  // Passed to the zoom surface unchanged (its onTap is `onTap` above).
  ZoomSurfaceCallbacks surfaceCallbacks;
  ZoomCarryPredictor* carryPredictor = nullptr;
  std::function<void(double)> onControlsHeightChanged;
};

// How a video page draws now; undecided until its GL context is made or
// refused.
enum class VideoPath { undecided, openGl, software };

// What a video page uses of the app, made once and shared by the pages.
struct AlbumVideoServices {
  MediaViewerScreenAwakeService* screenAwake = nullptr;
  // The app lock: activity is noted while playing; a lock pauses.
  AppLockAccess* appLock = nullptr;
  ChangeNotifier* appLockChanges = nullptr;
  MpvPlayerOptions playerOptions;
  VideoPlaybackTuning tuning = VideoPlaybackTuning::platform();
  // The app's choice for its display comes from the UI's services; in
  // memory unless told.
  VideoDrawing drawing = VideoDrawing::softwareOnly;
};

struct AlbumVideoPlayerState {
  bool playing = false;
  bool completed = false;
  bool buffering = false;
  std::chrono::milliseconds position{0};
  std::chrono::milliseconds duration{0};
  double volume = 100;
  bool failed = false;
  bool retriedInSoftware = false;
  std::optional<double> seekPreview;
  std::optional<ViewerSize> videoSize;

  bool operator==(const AlbumVideoPlayerState&) const = default;
};

// The viewer page of a video: its file played by libmpv, drawn inside the
// zoom surface so it zooms, pans and pulls down like a picture, with the
// playback controls over its bottom. Its player lives while the page may
// hold one; the page ending or giving it up frees the player off the UI
// thread.
class AlbumVideoPlayer : public Gtk::Overlay {
 public:
  AlbumVideoPlayer(LocaleScope& scope, AlbumVideoServices& services, AlbumVideoPage page);
  ~AlbumVideoPlayer() override;

  void update(AlbumVideoPage page);
  const AlbumVideoPlayerState& state() const { return state_; }
  const AlbumVideoPage& page() const { return page_; }
  bool hasPlayer() const { return player_ != nullptr; }
  VideoPath videoPath() const;
  // Where the picture is on the page now, in the zoom surface's
  // coordinates: fitted whole, then zoomed, panned and pulled down. Both
  // paths draw it there.
  ViewerRect pictureOnScreen() const;
  // The GL path's area; null on the software path.
  VideoGlArea* glArea() { return glArea_.get(); }
  // On the software path: how many new frames were painted, and the serial
  // of the newest (the player counts every frame it renders), for figures.
  long long framesPainted() const { return framesPainted_; }
  std::uint64_t lastPaintedSerial() const { return lastPaintedSerial_; }

  // The player's toggles, as the controls call them.
  void togglePlayPause();
  void toggleMuted();
  void seekToFraction(double fraction);

 private:
  class VideoCanvas;

  void startPlayer();
  void stopPlayer();
  ViewerRect pictureIn(double width, double height) const;
  void realizeGlArea();
  void attachGl();
  void useSoftwareDrawing();
  void bindPlayerStreams();
  Task<void> applyTuningThenOpen();
  Task<void> openCurrentItem();
  Task<void> resumePlayback();
  void startOnFirstFrame();
  // The time a frame painted now is shown at, near enough: the frame
  // clock's time and half its interval.
  std::chrono::steady_clock::time_point showTime() const;
  // While playing in memory, a tick callback paints each new frame at its
  // time.
  void followFrameClock(bool on);
  void markFailed();
  void retry();
  void changed();
  void setControlsShown(bool shown);
  void attachToToplevel();
  void setInhibited(bool on);
  void interacted();

  LocaleScope& scope_;
  AlbumVideoServices& services_;
  AlbumVideoPage page_;
  AlbumVideoPlayerState state_;
  std::shared_ptr<MpvPlayer> player_;
  LifeGuard life_;

  std::unique_ptr<VideoCanvas> canvas_;
  std::unique_ptr<ZoomableMediaSurfaceView> surface_;
  // The GL path draws in an area over the surface, which takes the input
  // and draws nothing.
  std::unique_ptr<VideoGlArea> glArea_;
  Gtk::Overlay picture_;
  // The player waits for the GL area's context before it opens its file.
  bool openWaitsForGl_ = false;
  Gtk::Stack stack_;
  Gtk::Overlay videoLayers_;
  Gtk::Box buffering_;
  Gtk::Spinner spinner_;
  AlbumVideoControls controls_;
  AnimationController controlsFade_;
  Gtk::Box failure_;
  Gtk::Box failurePanel_;
  Gtk::Image failureIcon_;
  Gtk::Label failureTitle_;
  Gtk::Label failureText_;
  BaseButton retry_;

  sigc::connection lockChanged_;
  sigc::connection toplevelState_;
  sigc::connection toplevelHidden_;
  Gtk::Window* toplevel_ = nullptr;
  GtkApplication* inhibitApp_ = nullptr;
  guint inhibitCookie_ = 0;
  std::optional<double> reportedControlsHeight_;
  // The current page's file opened paused and starts with its first frame.
  bool playsOnFirstFrame_ = false;
  sigc::connection firstFrameWait_;
  guint tickId_ = 0;
  long long framesPainted_ = 0;
  std::uint64_t lastPaintedSerial_ = 0;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
