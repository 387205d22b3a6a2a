#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// How often each media item was viewed, per item id, in the box
// "media_view_counts", and since when counting runs. Holders are cheap and
// many (the album store, the albums state, the viewer's sink, the screens
// that read the counts); all reach the one open box through the app's
// opener, and every change of the box takes that box's one turn, so views
// counted at once through several holders are all kept.
//
// A holder whose box cannot be opened turns unavailable for good: every
// operation then completes at once without touching anything (no counts, no
// tracking start). Counts are a nicety, never a reason for a file operation
// to fail. Use from the loop's thread only.
class MediaViewCountRepository {
 public:
  MediaViewCountRepository(AppBoxOpener& opener, const Clock& clock);

  // One more view of the item; the first view ever also notes when
  // counting started. An empty id writes nothing. A stored value that is not
  // a count fails with RecordTypeError before anything is written.
  Task<void> recordView(std::string itemId);

  // Every item's count (keys whose value is a whole number).
  Task<std::map<std::string, std::int64_t>> allCounts();

  // When counting started; a missing or unreadable start is set to now
  // first, so asking starts the counting. None while unavailable.
  Task<std::optional<localtime::Moment>> trackingStartedAt();

  // Carries the count of `oldId` to `newId` (replacing what was there) when
  // both are non-empty, differ, and `oldId` holds a count.
  Task<void> moveItem(std::string oldId, std::string newId);

  // Moves every count of the album's items ("<old>::...") to the same item
  // under the new album id, adding it to a count already there.
  Task<void> rekeyAlbum(std::string oldAlbumId, std::string newAlbumId);

  // Forgets every count and notes when counting started again, as the local
  // time in ISO 8601 under "trackingStartedAt".
  Task<void> clear();

  bool unavailable() const { return unavailable_; }

  static constexpr const char* kBoxName = "media_view_counts";
  static constexpr const char* kTrackingStartedAtKey = "trackingStartedAt";

 private:
  // The open box, or null once it could not be opened.
  Task<std::shared_ptr<Box>> openBox();
  // The stored tracking start, else now, stored first.
  Task<localtime::Moment> trackingStartedIn(Box& box);

  AppBox box_;
  const Clock& clock_;
  bool unavailable_ = false;
};

}  // namespace lumarex
