#include "repositories/tag_repository.hpp"

#include <algorithm>
#include <array>

#include "core/utf16.hpp"

namespace lumarex {

namespace {

// The texts of a stored tag list: a declared text list whole, a plain list
// only its text elements.
std::vector<std::string> tagsOf(const BoxValue& value) {
  if (const auto* texts = value.getIf<BoxTextList>()) return texts->items;
  std::vector<std::string> out;
  if (const auto* list = value.getIf<BoxList>()) {
    for (const BoxValue& element : list->items) {
      if (const auto* text = element.getIf<std::string>()) out.push_back(*text);
    }
  }
  return out;
}

const std::string* textKey(const BoxKey& key) {
  return std::get_if<std::string>(&key);
}

}  // namespace

TagRepository::TagRepository(AppBoxOpener& opener)
    : tags_(opener, kTagsBoxName), favorites_(opener, kFavoritesBoxName) {}

Task<std::map<std::string, std::vector<std::string>>> TagRepository::getTagsForItems(std::vector<std::string> itemIds) {
  auto box = co_await tags_.open();
  std::map<std::string, std::vector<std::string>> out;
  for (std::string& id : itemIds) {
    if (const BoxValue* value = box->find(BoxKey(id))) out.insert_or_assign(std::move(id), tagsOf(*value));
  }
  co_return out;
}

Task<std::set<std::string>> TagRepository::getFavoriteItemIds(std::vector<std::string> itemIds) {
  auto box = co_await favorites_.open();
  std::set<std::string> out;
  for (std::string& id : itemIds) {
    if (box->contains(BoxKey(id))) out.insert(std::move(id));
  }
  co_return out;
}

Task<std::set<std::string>> TagRepository::getAllFavoriteItemIds() {
  auto box = co_await favorites_.open();
  std::set<std::string> out;
  for (const BoxKey& key : box->keys()) {
    if (const std::string* id = textKey(key)) out.insert(*id);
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
    const std::string* id = textKey(key);
    if (!id) continue;
    if (const BoxValue* value = box->find(key)) out.emplace(*id, tagsOf(*value));
  }
  co_return out;
}

Task<std::vector<std::string>> TagRepository::getAllDefinedTags() {
  auto counts = co_await getTagCounts();
  std::vector<std::string> out;
  out.reserve(counts.size());
  for (auto& [tag, count] : counts) out.push_back(tag);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return utf16::less(a, b); });
  co_return out;
}

Task<std::map<std::string, int>> TagRepository::getTagCounts() {
  auto all = co_await allItemTags();
  std::map<std::string, int> out;
  for (auto& [id, tags] : all) {
    for (const std::string& tag : tags) ++out[tag];
  }
  co_return out;
}

Task<void> TagRepository::setItemTags(std::string itemId, std::vector<std::string> tags) {
  auto box = co_await tags_.open();
  if (tags.empty()) {
    co_await box->remove(BoxKey(std::move(itemId)));
  } else {
    co_await box->put(BoxKey(std::move(itemId)), BoxValue(BoxTextList{std::move(tags)}));
  }
}

Task<bool> TagRepository::isItemFavorite(std::string itemId) {
  auto box = co_await favorites_.open();
  co_return box->contains(BoxKey(std::move(itemId)));
}

Task<void> TagRepository::setItemFavorite(std::string itemId, bool favorite) {
  auto box = co_await favorites_.open();
  if (favorite) {
    co_await box->put(BoxKey(std::move(itemId)), BoxValue(true));
  } else {
    co_await box->remove(BoxKey(std::move(itemId)));
  }
}

Task<void> TagRepository::moveItem(std::string oldId, std::string newId) {
  if (oldId == newId) co_return;
  const std::array<AppBox*, 2> holders{&tags_, &favorites_};
  for (AppBox* holder : holders) {
    auto box = co_await holder->open();
    auto value = box->get(BoxKey(oldId));
    if (!value) continue;
    // The new entry first: an interruption leaves the mark twice, never
    // nowhere.
    co_await box->put(BoxKey(newId), std::move(*value));
    co_await box->remove(BoxKey(oldId));
  }
}

Task<void> TagRepository::removeItem(std::string itemId) {
  auto tags = co_await tags_.open();
  co_await tags->remove(BoxKey(itemId));
  auto favorites = co_await favorites_.open();
  co_await favorites->remove(BoxKey(itemId));
}

Task<void> TagRepository::purgeLocalData() {
  auto tags = co_await tags_.open();
  co_await tags->clear();
  auto favorites = co_await favorites_.open();
  co_await favorites->clear();
}

}  // namespace lumarex
