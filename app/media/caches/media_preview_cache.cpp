/*
 * Empties both maps with no suspension point between the steps.
 */
#include "media/caches/media_preview_cache.hpp"

namespace lumarex {

Task<void> MediaPreviewCache::clear() {
  ++generation_;
  previews_.clear();
  fetchTimes_.clear();
  co_return;
}

}  // namespace lumarex
