#pragma once

#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// The perceptual hashes of media in the box "media_hashes". The library only empties
// it when the data it was derived from goes away.
class MediaHashRepository {
 public:
  explicit MediaHashRepository(AppBoxOpener& opener);

  Task<void> clear();

  static constexpr const char* kBoxName = "media_hashes";

 private:
  AppBox box_;
};

}  // namespace lumarex
