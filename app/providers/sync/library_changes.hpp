#pragma once

#include <set>
#include <string>
#include <utility>

namespace lumarex {

// What a run changed in the local library, gathered between two hand-overs
// to the albums state holder: the ids of the albums changed, and whether the
// whole library may have changed.
class LibraryChanges {
 public:
  void addAlbum(std::string albumId) { albumIds_.insert(std::move(albumId)); }
  void markWholeLibrary() { wholeLibrary_ = true; }

  bool empty() const { return albumIds_.empty() && !wholeLibrary_; }
  bool wholeLibrary() const { return wholeLibrary_; }
  const std::set<std::string>& albumIds() const { return albumIds_; }

  // Hands the ids and the flag over and starts empty again.
  std::set<std::string> takeAlbumIds() {
    wholeLibrary_ = false;
    return std::exchange(albumIds_, {});
  }

 private:
  std::set<std::string> albumIds_;
  bool wholeLibrary_ = false;
};

}  // namespace lumarex
