/*
 * Keeps the album list, the ids of removed albums and a folder-to-id map under separate keys of
 * one box, converting between stored values and program types. Reading the list reuses the last
 * decoded result while the same box reports the same change count. Writers of the list and of the
 * removed ids demand a Locked token, which withStoreLock passes to its callback, so a load, a
 * change and a write can form one step.
 */
#include "repositories/albums/album_store.hpp"

#include "core/local_time.hpp"
#include "repositories/box_json.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

AlbumStore::AlbumStore(AppBoxOpener& boxes, const Clock& clock) : boxes_(boxes), clock_(clock), box_(boxes, kBoxName) {}

Task<std::shared_ptr<Box>> AlbumStore::openBox() {
  co_return co_await box_.open();
}

Task<std::vector<Album>> AlbumStore::read() {
  auto box = co_await openBox();
  // An expired pointer never matches, so a box opened again after a purge
  // is decoded afresh even where it reuses the old one's address.
  if (decoded_ && decoded_->changeCount == box->changeCount() && decoded_->box.lock() == box)
    co_return decoded_->albums;
  const BoxValue* stored = box->find(BoxKey(std::string(kRecordsKey)));
  std::vector<Album> albums;
  if (stored && !stored->isNull())
    albums = decodeAlbumList(jsonFromBoxValue(*stored), localtime::fromClock(clock_.now()));
  // Nothing suspends between find and here, so the change count belongs to the value just decoded.
  // A missing or null record is cached as an empty list too.
  decoded_ = Decoded{.box = box, .changeCount = box->changeCount(), .albums = albums};
  co_return albums;
}

// Replaces the whole record: an album absent from the vector is dropped, so callers must start
// from the current list under the same lock.
Task<void> AlbumStore::write(const Locked&, const std::vector<Album>& albums) {
  BoxList list;
  list.items.reserve(albums.size());
  for (const auto& album : albums) list.items.push_back(boxValueFromJson(album.toJson()));
  auto box = co_await openBox();
  co_await box->put(BoxKey(std::string(kRecordsKey)), BoxValue(std::move(list)));
}

Task<std::set<std::string>> AlbumStore::loadRemovedAlbumIds() {
  auto box = co_await openBox();
  std::set<std::string> ids;
  const BoxValue* stored = box->find(BoxKey(std::string(kRemovedAlbumIdsKey)));
  if (!stored) co_return ids;
  // Accepts both the text list that writeRemovedAlbumIds stores and a general list, from which
  // items that are not strings are skipped.
  if (const auto* texts = stored->getIf<BoxTextList>()) {
    ids.insert(texts->items.begin(), texts->items.end());
  } else if (const auto* list = stored->getIf<BoxList>()) {
    for (const auto& item : list->items) {
      if (const auto* text = item.getIf<std::string>()) ids.insert(*text);
    }
  }
  co_return ids;
}

Task<void> AlbumStore::writeRemovedAlbumIds(const Locked&, const std::set<std::string>& ids) {
  auto box = co_await openBox();
  co_await box->put(BoxKey(std::string(kRemovedAlbumIdsKey)),
                    BoxValue(BoxTextList{std::vector<std::string>(ids.begin(), ids.end())}));
}

// Runs under the caller's lock and merges: stored {a, b} with ids {b, c} becomes {a, b, c}.
Task<void> AlbumStore::rememberRemovedAlbumIds(const Locked& locked, const std::vector<std::string>& ids) {
  if (ids.empty()) co_return;
  auto stored = co_await loadRemovedAlbumIds();
  stored.insert(ids.begin(), ids.end());
  co_await writeRemovedAlbumIds(locked, stored);
}

Task<void> AlbumStore::forgetRemovedAlbumIds(std::set<std::string> ids) {
  // Takes the lock itself, unlike rememberRemovedAlbumIds. Capturing ids by reference works
  // because this coroutine's frame holds them until the awaited callback is done.
  co_await withStoreLock([this, &ids](const Locked& locked) -> Task<void> {
    auto stored = co_await loadRemovedAlbumIds();
    for (const auto& id : ids) stored.erase(id);
    co_await writeRemovedAlbumIds(locked, stored);
  });
}

Task<std::map<std::string, std::string>> AlbumStore::loadCarriedAlbumIds() {
  auto box = co_await openBox();
  std::map<std::string, std::string> ids;
  const BoxValue* stored = box->find(BoxKey(std::string(kCarriedAlbumIdsKey)));
  if (!stored) co_return ids;
  const nlohmann::json json = jsonFromBoxValue(*stored);
  // Anything but an object yields an empty map, and entries whose id is not a string are dropped
  // one by one.
  if (!json.is_object()) co_return ids;
  for (const auto& [folder, id] : json.items()) {
    if (id.is_string()) ids[folder] = id.get<std::string>();
  }
  co_return ids;
}

Task<void> AlbumStore::forgetCarriedAlbumIds() {
  co_await withStoreLock([this](const Locked&) -> Task<void> {
    auto box = co_await openBox();
    const BoxKey key{std::string(kCarriedAlbumIdsKey)};
    // The check spares the box a removal when there is no such record.
    if (box->contains(key)) co_await box->remove(key);
  });
}

}  // namespace lumarex
