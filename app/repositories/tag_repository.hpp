#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// Tags and favourite marks per media item id: the tag lists in the box
// "media_tags", the marks in "media_favorites". Item ids change when a file
// moves or its album is re-keyed; the library carries the marks along with
// moveItem. Use from the loop's thread only.
class TagRepository {
 public:
  explicit TagRepository(AppBoxOpener& opener);

  // A copy of the stored tags of each given id that has an entry.
  Task<std::map<std::string, std::vector<std::string>>> getTagsForItems(std::vector<std::string> itemIds);
  // Those of the given ids that have a favourite mark.
  Task<std::set<std::string>> getFavoriteItemIds(std::vector<std::string> itemIds);
  Task<std::set<std::string>> getAllFavoriteItemIds();
  // Every id whose tag list holds `tag`.
  Task<std::set<std::string>> getItemIdsWithTag(std::string tag);
  // Every id with its tags (only the text elements of a stored list).
  Task<std::map<std::string, std::vector<std::string>>> allItemTags();
  // Every distinct tag, in text order (UTF-16 code units).
  Task<std::vector<std::string>> getAllDefinedTags();
  // How many entries hold each tag; each occurrence counts.
  Task<std::map<std::string, int>> getTagCounts();

  // Stores a copy of the list; an empty list deletes the entry.
  Task<void> setItemTags(std::string itemId, std::vector<std::string> tags);
  Task<bool> isItemFavorite(std::string itemId);
  // True stores a mark, false deletes it.
  Task<void> setItemFavorite(std::string itemId, bool favorite);
  // Gives `newId` exactly the marks of `oldId` (a mark `oldId` lacks is
  // taken from `newId` too) and takes them from `oldId`; nothing when the
  // ids are equal or `oldId` has no mark at all.
  Task<void> moveItem(std::string oldId, std::string newId);
  // Forgets the item's tags and favourite mark.
  Task<void> removeItem(std::string itemId);
  // Empties both boxes.
  Task<void> purgeLocalData();

  static constexpr const char* kTagsBoxName = "media_tags";
  static constexpr const char* kFavoritesBoxName = "media_favorites";

 private:
  AppBox tags_;
  AppBox favorites_;
};

}  // namespace lumarex
