#pragma once

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "models/display_enumerations.hpp"

namespace lumarex {

// Who holds a viewer request: a viewer or a video page, by address. Only
// compared, never followed.
using ViewerHolder = const void*;

// Which screen orientation the viewers want: a list of holders, the last one
// on top. This desktop has no orientation to set, so applying a mode only
// records it.
class MediaViewerRotationService {
 public:
  void applyFor(ViewerHolder owner, MediaViewerRotationMode mode);
  void release(ViewerHolder owner);
  // The mode the top holder wants; none when nobody holds (the system's own).
  std::optional<MediaViewerRotationMode> appliedMode() const { return applied_; }
  std::size_t holderCount() const { return records_.size(); }

 private:
  std::vector<std::pair<ViewerHolder, MediaViewerRotationMode>> records_;
  std::optional<MediaViewerRotationMode> applied_;
};

// Whether the screen should stay awake: while a viewer asks for it or a
// video plays. The desktop's own inhibit for playback is taken by the video
// page through its window, so here it is bookkeeping only.
class MediaViewerScreenAwakeService {
 public:
  void setEnabledFor(ViewerHolder holder, bool on);
  void setVideoPlaying(ViewerHolder player, bool playing);
  void release(ViewerHolder holder) { setEnabledFor(holder, false); }
  // The last state applied: on while anyone holds.
  bool awake() const { return applied_; }
  // How often the applied state changed; a hold that changes nothing
  // applies nothing.
  int changes() const { return changes_; }

 private:
  void apply();

  std::set<ViewerHolder> viewers_;
  std::set<ViewerHolder> playing_;
  bool applied_ = false;
  int changes_ = 0;
};

// Which viewers want the full-screen system interface mode.
class MediaViewerSystemChromeService {
 public:
  void acquire(ViewerHolder holder) { holders_.insert(holder); }
  void release(ViewerHolder holder) { holders_.erase(holder); }
  bool held() const { return !holders_.empty(); }

 private:
  std::set<ViewerHolder> holders_;
};

// The three holds, made once for the process and handed to every viewer.
struct MediaViewerHolds {
  MediaViewerRotationService rotation;
  MediaViewerScreenAwakeService screenAwake;
  MediaViewerSystemChromeService systemChrome;
};

// Edge insets: left, top, right, bottom.
struct ViewerInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool operator==(const ViewerInsets&) const = default;
};

// `insets` as seen by content turned by `quarterTurns` clockwise quarter
// turns (any whole number; taken modulo 4).
ViewerInsets rotateInsetsForContent(const ViewerInsets& insets, int quarterTurns);

}  // namespace lumarex
