#include "repositories/media_occasion_cache.hpp"

namespace lumarex {

MediaOccasionCache::MediaOccasionCache(AppBoxOpener& opener) : box_(opener, kBoxName) {}

Task<void> MediaOccasionCache::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

}  // namespace lumarex
