#include "media/caches/remote_media_cache.hpp"

namespace lumarex {

Task<void> RemoteMediaCache::clear() {
  originals_.clear();
  try {
    co_await store_.clear();
  } catch (...) {
    // Nothing of ours is left to clear; the store's trouble is its own.
  }
}

}  // namespace lumarex
