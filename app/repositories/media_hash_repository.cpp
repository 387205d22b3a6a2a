#include "repositories/media_hash_repository.hpp"

namespace lumarex {

MediaHashRepository::MediaHashRepository(AppBoxOpener& opener) : box_(opener, kBoxName) {}

Task<void> MediaHashRepository::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

}  // namespace lumarex
