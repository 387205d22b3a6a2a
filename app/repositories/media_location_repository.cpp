#include "repositories/media_location_repository.hpp"

namespace lumarex {

MediaLocationRepository::MediaLocationRepository(AppBoxOpener& opener) : box_(opener, kBoxName) {}

std::string MediaLocationRepository::keyFor(const AlbumMediaItem& item) {
  return item.path + "|" + std::to_string(item.sizeBytes);
}

Task<void> MediaLocationRepository::deleteKeys(std::vector<std::string> keys) {
  if (keys.empty()) co_return;
  auto box = co_await box_.open();
  std::vector<BoxKey> boxKeys(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
  co_await box->removeAll(std::move(boxKeys));
}

Task<void> MediaLocationRepository::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

}  // namespace lumarex
