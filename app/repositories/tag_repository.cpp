/*
 * Stores tags and favourite marks in two separate boxes, each addressed with keys from
 * item_box_keys. An operation opens its box, works out the key and then reads or writes; reads
 * pass the raw lookup result, null included, to valueFor. The tag queries are layered:
 * getAllDefinedTags takes its names from getTagCounts, which counts over allItemTags, which walks
 * the whole tag box, as getItemIdsWithTag does through it. A favourite is the presence of an
 * entry, whatever its value. moveItem is the one operation whose outcome in one box depends on the
 * other, so its order of steps matters.
 */
#include "repositories/tag_repository.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/utf16.hpp"
#include "repositories/item_box_keys.hpp"

namespace lumarex {

namespace {

// The texts of a stored tag list: a declared text list whole, a plain list
// only its text elements.
std::vector<std::string> tagsOf(const BoxValue& value) {
  if (const auto* texts = value.getIf<BoxTextList>()) return texts->items;
  std::vector<std::string> out;
  // A value that is neither kind of list gives an empty result, not an error.
  if (const auto* list = value.getIf<BoxList>()) {
    for (const BoxValue& element : list->items) {
      if (const auto* text = element.getIf<std::string>()) out.push_back(*text);
    }
  }
  return out;
}

}  // namespace

TagRepository::TagRepository(AppBoxOpener& opener)
    : tags_(opener, kTagsBoxName), favorites_(opener, kFavoritesBoxName) {}

Task<std::map<std::string, std::vector<std::string>>> TagRepository::getTagsForItems(std::vector<std::string> itemIds) {
  auto box = co_await tags_.open();
  std::map<std::string, std::vector<std::string>> out;
  for (std::string& id : itemIds) {
    const BoxKey key = item_box_keys::keyFor(id);
    // An id without an entry is left out, while an entry that holds no texts appears with an empty
    // list. A repeated id gives the same result again, because each element of the vector owns its
    // string.
    if (auto value = item_box_keys::valueFor(id, key, box->find(key)))
      out.insert_or_assign(std::move(id), tagsOf(*value));
  }
  co_return out;
}

Task<std::set<std::string>> TagRepository::getFavoriteItemIds(std::vector<std::string> itemIds) {
  auto box = co_await favorites_.open();
  std::set<std::string> out;
  for (std::string& id : itemIds) {
    const BoxKey key = item_box_keys::keyFor(id);
    if (item_box_keys::valueFor(id, key, box->find(key))) out.insert(std::move(id));
  }
  co_return out;
}

Task<std::set<std::string>> TagRepository::getAllFavoriteItemIds() {
  auto box = co_await favorites_.open();
  std::set<std::string> out;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    if (!stored) continue;
    // The id comes from readEntry, which gets key and value together, so a key must not be taken
    // for the id itself.
    if (auto entry = item_box_keys::readEntry(key, *stored)) out.insert(std::move(entry->first));
  }
  co_return out;
}

Task<std::set<std::string>> TagRepository::getItemIdsWithTag(std::string tag) {
  auto all = co_await allItemTags();
  std::set<std::string> out;
  for (auto& [id, tags] : all) {
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) out.insert(id);
  }
  co_return out;
}

Task<std::map<std::string, std::vector<std::string>>> TagRepository::allItemTags() {
  auto box = co_await tags_.open();
  std::map<std::string, std::vector<std::string>> out;
  for (const BoxKey& key : box->keys()) {
    const BoxValue* stored = box->find(key);
    if (!stored) continue;
    // Should two entries give the same id, emplace keeps the first one met.
    if (auto entry = item_box_keys::readEntry(key, *stored))
      out.emplace(std::move(entry->first), tagsOf(entry->second));
  }
  co_return out;
}

Task<std::vector<std::string>> TagRepository::getAllDefinedTags() {
  auto counts = co_await getTagCounts();
  std::vector<std::string> out;
  out.reserve(counts.size());
  for (auto& [tag, count] : counts) out.push_back(tag);
  // The map delivers the tags in byte order, which differs from UTF-16 order above U+FFFF. U+FF5E
  // sorts before U+1F600 by bytes, but after it here, since the emoji starts with the unit D83D.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return utf16::less(a, b); });
  co_return out;
}

Task<std::map<std::string, int>> TagRepository::getTagCounts() {
  auto all = co_await allItemTags();
  std::map<std::string, int> out;
  for (auto& [id, tags] : all) {
    // A new tag starts at 0. Two items with the lists "sea, sea" and "sea" give 3 for "sea".
    for (const std::string& tag : tags) ++out[tag];
  }
  co_return out;
}

Task<void> TagRepository::setItemTags(std::string itemId, std::vector<std::string> tags) {
  auto box = co_await tags_.open();
  const BoxKey key = item_box_keys::keyFor(itemId);
  // Deleting instead of storing an empty list keeps untagged items out of allItemTags and what is
  // built on it.
  if (tags.empty()) {
    co_await box->remove(key);
  } else {
    co_await box->put(key, item_box_keys::storedValue(itemId, BoxValue(BoxTextList{std::move(tags)})));
  }
}

Task<bool> TagRepository::isItemFavorite(std::string itemId) {
  auto box = co_await favorites_.open();
  const BoxKey key = item_box_keys::keyFor(itemId);
  // The stored value is not looked at; this fits setItemFavorite, which stores true or removes the
  // entry.
  co_return item_box_keys::valueFor(itemId, key, box->find(key)).has_value();
}

Task<void> TagRepository::setItemFavorite(std::string itemId, bool favorite) {
  auto box = co_await favorites_.open();
  const BoxKey key = item_box_keys::keyFor(itemId);
  if (favorite) {
    co_await box->put(key, item_box_keys::storedValue(itemId, BoxValue(true)));
  } else {
    co_await box->remove(key);
  }
}

Task<void> TagRepository::moveItem(std::string oldId, std::string newId) {
  // With equal ids the steps below would write the entry and then delete it under the same key,
  // losing the marks.
  if (oldId == newId) co_return;
  const std::array<std::shared_ptr<Box>, 2> boxes{co_await tags_.open(), co_await favorites_.open()};
  const BoxKey oldKey = item_box_keys::keyFor(oldId);
  const BoxKey newKey = item_box_keys::keyFor(newId);
  // Both marks are copied out before the first write, because the choice to do nothing needs the
  // state of both boxes. Index 0 is the tags and index 1 the favourites, in both arrays.
  std::array<std::optional<BoxValue>, 2> marks;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    marks[i] = item_box_keys::valueFor(oldId, oldKey, boxes[i]->find(oldKey));
  // An unmarked item leaves the new id as it was.
  if (!marks[0] && !marks[1]) co_return;
  // Otherwise the new id carries exactly the old id's marks: a mark the old
  // id lacks is taken from the new one too.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // If the old id has tags but no favourite mark and the new id is a favourite, the new id ends
    // up with the old tags and no favourite mark.
    if (!marks[i]) {
      co_await boxes[i]->remove(newKey);
      continue;
    }
    // The new entry first: an interruption leaves the mark twice, never
    // nowhere.
    co_await boxes[i]->put(newKey, item_box_keys::storedValue(newId, std::move(*marks[i])));
    // Reached only once the write above has completed, so a put that throws leaves the old entry
    // in place.
    co_await boxes[i]->remove(oldKey);
  }
}

// One key serves both boxes. They are changed one after the other, not as a single step.
Task<void> TagRepository::removeItem(std::string itemId) {
  const BoxKey key = item_box_keys::keyFor(itemId);
  auto tags = co_await tags_.open();
  co_await tags->remove(key);
  auto favorites = co_await favorites_.open();
  co_await favorites->remove(key);
}

Task<void> TagRepository::purgeLocalData() {
  auto tags = co_await tags_.open();
  co_await tags->clear();
  auto favorites = co_await favorites_.open();
  co_await favorites->clear();
}

}  // namespace lumarex
