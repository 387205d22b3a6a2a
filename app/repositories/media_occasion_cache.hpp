#pragma once

#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// The cached occasion detection in the box "media_occasions". The library only empties
// it when the data it was derived from goes away.
class MediaOccasionCache {
 public:
  explicit MediaOccasionCache(AppBoxOpener& opener);

  Task<void> clear();

  static constexpr const char* kBoxName = "media_occasions";

 private:
  AppBox box_;
};

}  // namespace lumarex
