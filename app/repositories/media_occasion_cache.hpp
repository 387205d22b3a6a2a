#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "repositories/app_box.hpp"
#include "repositories/cached_occasions_text.hpp"

namespace lumarex {

class AppBoxOpener;

// The last occasion detection in the box "media_occasions", one JSON text
// under "current": {"fingerprint", "home" (object or null), "occasions"}.
// The library only empties it when the data it was derived from goes away.
class MediaOccasionCache {
 public:
  explicit MediaOccasionCache(AppBoxOpener& opener);

  // The stored result when its fingerprint is exactly the given one; none
  // for anything else, and for an entry of which any part does not read (one
  // bad occasion makes the whole entry a miss). A box that does not open
  // fails with the opener's error.
  Task<std::optional<CachedOccasions>> read(std::string fingerprint);
  // Replaces the entry; completes once the box has written it.
  Task<void> write(CachedOccasions cached);
  Task<void> clear();
  // The ids of the stored trips in stored order, whatever the fingerprint;
  // elements that do not read are skipped. Never fails: empty when there is
  // nothing to read.
  Task<std::vector<std::string>> cachedTripIds();

  static constexpr const char* kBoxName = "media_occasions";
  static constexpr const char* kEntryKey = "current";

 private:
  AppBox box_;
};

}  // namespace lumarex
