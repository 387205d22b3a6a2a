#pragma once

#include <chrono>
#include <optional>

#include "core/timers.hpp"

// The time-driven side of the full-screen viewer: when its overlay chrome
// hides by itself and what holds it up, how long the screen is kept awake
// after the last interaction, and the slideshow's ticks and transitions.
// It runs on the injected timers and tells its host what to do through
// MediaViewerTimingHost, so it is tested on manual time without a display.
namespace lumarex {

enum class SlideshowTransitionKind { slide, fade, zoomIn, zoomOut };

// The viewer settings of the window's device class, resolved to times.
struct MediaViewerTimingSettings {
  // None: the overlay never hides by itself.
  std::optional<std::chrono::milliseconds> overlayTimeout = std::chrono::seconds(10);
  bool overlayStartsHidden = false;
  std::chrono::milliseconds slideshowInterval = std::chrono::seconds(5);
  SlideshowTransitionKind slideshowTransition = SlideshowTransitionKind::slide;
  // How long the screen stays awake after the last interaction; none: the
  // viewer never holds it (the system decides).
  std::optional<std::chrono::milliseconds> screenAwakeFor;
  // The screen stays awake while the viewer is open (screenAwakeFor unused).
  bool screenAwakeIndefinitely = false;

  bool operator==(const MediaViewerTimingSettings&) const = default;
};

inline constexpr std::chrono::milliseconds kSlideshowSlideDuration{320};
inline constexpr std::chrono::milliseconds kSlideshowTransitionDuration{360};

// The two pictures of a fade or zoom transition, by their index when it began.
struct SlideshowSnapshot {
  int outgoing = 0;
  int incoming = 0;
  // Never slide: a slide that wraps around fades.
  SlideshowTransitionKind transition = SlideshowTransitionKind::fade;

  bool operator==(const SlideshowSnapshot&) const = default;
};

// Scale of each picture about its centre at eased progress t of a transition.
struct SlideshowScales {
  double outgoing = 1;
  double incoming = 1;
  bool operator==(const SlideshowScales&) const = default;
};
SlideshowScales slideshowTransitionScales(SlideshowTransitionKind transition, double t);

double easeInOutCubic(double t);

// What the timing asks of the viewer that hosts it.
class MediaViewerTimingHost {
 public:
  virtual ~MediaViewerTimingHost() = default;
  virtual int itemCount() const = 0;
  virtual int currentIndex() const = 0;
  // The pager is laid out and can move.
  virtual bool pagerHasClient() const = 0;
  // Slides the pager to `index` (ease-in-out cubic); the host reports the
  // page change with pageChanged() as usual.
  virtual void animatePagerTo(int index, std::chrono::milliseconds duration) = 0;
  // Shows `index` at once; the host reports the page change as usual.
  virtual void jumpPagerTo(int index) = 0;
  // Runs the transition of snapshot() from 0 to 1, then calls
  // slideshowTransitionCompleted(); `stop` ends and resets it silently.
  virtual void runSlideshowTransition(std::chrono::milliseconds duration) = 0;
  virtual void stopSlideshowTransition() = 0;
  virtual void showSlideshowUnavailable() = 0;
  virtual void setScreenAwake(bool on) = 0;
  // The user is looking: the app lock's idle time starts again.
  virtual void noteActivity() = 0;
  // The visible state changed (overlay, slideshow, snapshot).
  virtual void timingChanged() = 0;
};

class MediaViewerTiming {
 public:
  MediaViewerTiming(Timers& timers, MediaViewerTimingHost& host);
  ~MediaViewerTiming();
  MediaViewerTiming(const MediaViewerTiming&) = delete;
  MediaViewerTiming& operator=(const MediaViewerTiming&) = delete;

  // Takes the settings (again whenever they or the window change). The
  // first reading counts every value as changed and applies the overlay
  // start once.
  void applySettings(const MediaViewerTimingSettings& settings);
  const MediaViewerTimingSettings& settings() const { return settings_; }

  bool controlsVisible() const { return controlsVisible_; }
  int controlsHolds() const { return controlsHolds_; }
  bool slideshowRunning() const { return slideshowRunning_; }
  bool slideshowTransitionActive() const { return transitionActive_; }
  const std::optional<SlideshowSnapshot>& snapshot() const { return snapshot_; }
  bool screenAwake() const { return screenAwake_; }
  bool zoomed() const { return zoomed_; }

  // A tap on the media: stops a slideshow, then toggles the overlay.
  void mediaTap();
  void showControls();
  void hideControls();
  void beginControlsHold(bool reveal);
  void endControlsHold();
  void restartControlsTimer();
  void restartScreenAwakeTimer();
  void toggleSlideshow();
  void stopSlideshow();
  void scheduleNextSlideshowTick();

  // The pager settled on another page (the page is not zoomed any more).
  void pageChanged();
  void setZoomed(bool zoomed);
  // A pointer went down on the viewer (not the back button).
  void pointerDown();
  // A pan or pinch on the media began or ended.
  void mediaInteractionStart();
  void mediaInteractionEnd();
  // The video controls were used.
  void controlsInteraction();
  void slideshowTransitionCompleted();
  // Cancels every timer; nothing fires afterwards.
  void dispose();

 private:
  void tick();
  void advanceSlideshowTo(int target);
  void setScreenAwake(bool on);

  Timers& timers_;
  MediaViewerTimingHost& host_;
  std::optional<MediaViewerTimingSettings> read_;
  MediaViewerTimingSettings settings_;
  bool controlsVisible_ = true;
  int controlsHolds_ = 0;
  bool interactionHold_ = false;
  bool slideshowRunning_ = false;
  bool transitionActive_ = false;
  std::optional<SlideshowSnapshot> snapshot_;
  bool screenAwake_ = false;
  bool zoomed_ = false;
  bool disposed_ = false;
  Timer controlsTimer_;
  Timer screenAwakeTimer_;
  Timer slideshowTimer_;
};

}  // namespace lumarex
