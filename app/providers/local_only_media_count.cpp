#include "providers/local_only_media_count.hpp"

#include <set>
#include <string>

#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"

namespace lumarex {

Task<std::int64_t> countLocalOnlyMedia(AlbumsProvider& albums) {
  try {
    // A fresh scan, not the listing caches: a count that is too low would
    // leave the keep box clear and the files would go with the sign-out.
    const auto items = co_await albums.loadAllMediaFresh();
    std::set<std::string> paths;
    for (const auto& item : items) paths.insert(item.path);
    co_return static_cast<std::int64_t>(paths.size());
  } catch (...) {
    log::failure("Counting the local media failed", std::current_exception());
  }
  co_return 0;
}

}  // namespace lumarex
