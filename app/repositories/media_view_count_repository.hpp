#pragma once

#include <string>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// How often each media item was viewed, per item id, in the box
// "media_view_counts". The album store and the albums state holder each hold
// one; both reach the one open box through the app's opener. Every operation
// does nothing when the box cannot be opened: counts are a nicety, never a
// reason for a file operation to fail. Use from the loop's thread only.
class MediaViewCountRepository {
 public:
  MediaViewCountRepository(AppBoxOpener& opener, const Clock& clock);

  // Carries the count of `oldId` to `newId` (replacing what was there) when
  // both are non-empty, differ, and `oldId` holds a count.
  Task<void> moveItem(std::string oldId, std::string newId);

  // Moves every count of the album's items ("<old>::...") to the same item
  // under the new album id, adding it to a count already there.
  Task<void> rekeyAlbum(std::string oldAlbumId, std::string newAlbumId);

  // Forgets every count and notes when counting started again, as the local
  // time in ISO 8601 under "trackingStartedAt".
  Task<void> clear();

  static constexpr const char* kBoxName = "media_view_counts";
  static constexpr const char* kTrackingStartedAtKey = "trackingStartedAt";

 private:
  AppBox box_;
  const Clock& clock_;
};

}  // namespace lumarex
