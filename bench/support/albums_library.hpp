#pragma once

#include <filesystem>
#include <memory>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

// The albums state over an albums folder as the app builds it, with its
// boxes in a temporary support folder of its own (removed with it).
namespace lumarex::bench {

class AlbumsLibrary {
 public:
  // `imageTakenAt` empty: no capture dates are read (the state alone is
  // measured); otherwise the given job reads them.
  explicit AlbumsLibrary(const std::filesystem::path& albumsRoot, ImageTakenAtJob imageTakenAt = {});
  ~AlbumsLibrary();
  AlbumsLibrary(const AlbumsLibrary&) = delete;
  AlbumsLibrary& operator=(const AlbumsLibrary&) = delete;

  std::filesystem::path support;
  SystemClock clock;
  GLibTimers timers;
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  std::unique_ptr<AlbumRepository> albums;
  TagRepository tags{boxes};
  std::unique_ptr<AlbumsProvider> state;
};

}  // namespace lumarex::bench
