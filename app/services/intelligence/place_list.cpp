/*
 * Reads the place list on the I/O lane at first use and then hands out the kept copy; a failed
 * read is logged and leaves nothing kept, so the next call tries again.
 */
#include "services/intelligence/place_list.hpp"

#include <exception>

#include "core/log.hpp"
#include "core/on_worker.hpp"

namespace lumarex {

PlaceList::PlaceList(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path PlaceList::inAssets(const std::filesystem::path& assetDirectory) {
  return assetDirectory / kGazetteerAssetPath;
}

Task<std::optional<Gazetteer>> PlaceList::get() {
  if (!list_) co_await reading_.run([this] { return load(); });
  co_return list_;
}

Task<void> PlaceList::load() {
  if (list_) co_return;
  try {
    // The path is captured by value, so the job does not reach into this object.
    list_ = co_await onWorker(Lane::io, [file = file_] { return Gazetteer::loadFromFile(file); });
  } catch (...) {
    log::failure("Place list not loaded", std::current_exception());
  }
}

}  // namespace lumarex
