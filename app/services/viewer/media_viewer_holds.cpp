/*
 * Keeps the requests of viewers and video pages by address and derives one applied state from
 * them, so a holder has to release its entry before it goes. Rotation follows the last holder in
 * the list, and the screen counts as awake while either of two sets has an entry.
 */
#include "services/viewer/media_viewer_holds.hpp"

#include <algorithm>

namespace lumarex {

void MediaViewerRotationService::applyFor(ViewerHolder owner, MediaViewerRotationMode mode) {
  auto found = std::find_if(records_.begin(), records_.end(), [owner](const auto& r) { return r.first == owner; });
  if (found != records_.end()) {
    // A holder that asks again keeps its place, so a covered viewer's new mode is stored but takes
    // effect only once it is on top.
    found->second = mode;
  } else {
    records_.emplace_back(owner, mode);
  }
  if (records_.back().first == owner) applied_ = mode;
}

void MediaViewerRotationService::release(ViewerHolder owner) {
  auto found = std::find_if(records_.begin(), records_.end(), [owner](const auto& r) { return r.first == owner; });
  if (found == records_.end()) return;
  const bool wasTop = std::next(found) == records_.end();
  records_.erase(found);
  if (records_.empty()) {
    applied_.reset();
  } else if (wasTop) {
    applied_ = records_.back().second;
  }
}

void MediaViewerScreenAwakeService::setEnabledFor(ViewerHolder holder, bool on) {
  if (on) {
    viewers_.insert(holder);
  } else {
    viewers_.erase(holder);
  }
  apply();
}

void MediaViewerScreenAwakeService::setVideoPlaying(ViewerHolder player, bool playing) {
  if (playing) {
    playing_.insert(player);
  } else {
    playing_.erase(player);
  }
  apply();
}

void MediaViewerScreenAwakeService::apply() {
  const bool wanted = !viewers_.empty() || !playing_.empty();
  if (wanted == applied_) return;
  applied_ = wanted;
  ++changes_;
}

ViewerInsets rotateInsetsForContent(const ViewerInsets& insets, int quarterTurns) {
  // Adding 4 before the second modulo lifts a negative remainder: -1 becomes 3, the same as three
  // clockwise turns.
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      return {insets.top, insets.right, insets.bottom, insets.left};
    case 2:
      return {insets.right, insets.bottom, insets.left, insets.top};
    case 3:
      return {insets.bottom, insets.left, insets.top, insets.right};
    default:
      return insets;
  }
}

}  // namespace lumarex
