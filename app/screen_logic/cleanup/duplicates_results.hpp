#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/album_media_item.hpp"
#include "services/intelligence/similar_media_finder.hpp"

// What the duplicates screen makes of a search result, without a display:
// the rows, which copies may be ticked, the two select rules and the result
// after a deletion.
namespace lumarex::cleanup {

// A heading for a kind, or one group.
struct ResultRow {
  std::optional<SimilarityKind> heading;
  std::optional<SimilarMediaGroup> group;
};

struct DuplicatesResults {
  std::vector<ResultRow> rows;
  int groupCount = 0;
  // What removing every copy but the keepers frees.
  std::int64_t reclaimable = 0;
  // Every item that may be ticked, in row order.
  std::vector<AlbumMediaItem> removable;
  // The first item of every group: shown as kept wherever it appears.
  std::set<std::string> keeperIds;
  // The removable items of byte-identical groups.
  std::set<std::string> identicalIds;

  const AlbumMediaItem* removableItem(const std::string& id) const;
  bool hasHeading(SimilarityKind kind) const;
  // Every group of the rows, in row order.
  std::vector<SimilarMediaGroup> groups() const;

 private:
  friend DuplicatesResults adopt(const std::vector<SimilarMediaGroup>& groups);
  std::unordered_map<std::string, std::size_t> removableIndex_;
};

// The rows of a search result (groups keeper first): identical groups under
// their heading, then look-alike ones under theirs. A copy that keeps
// another group is never removable and its size is not counted.
DuplicatesResults adopt(const std::vector<SimilarMediaGroup>& groups);

// The selection after a new result: only ids that may still be ticked, in
// their order.
std::vector<std::string> keptSelection(const std::vector<std::string>& selectedIds, const DuplicatesResults& results);

// The selected items in the order of the selection; ids without a
// removable item are skipped.
std::vector<AlbumMediaItem> selectedItems(const std::vector<std::string>& selectedIds,
                                          const DuplicatesResults& results);

// Adds or removes an id, keeping the order of the others.
void setTicked(std::vector<std::string>& selectedIds, const std::string& id, bool ticked);

// The first select button: it ticks the removable copies of identical
// groups only, so look-alikes are ticked one by one.
struct SelectAllRule {
  // "Select the identical copies" when look-alike groups are shown too,
  // else "Select all but the keeper".
  bool identicalCopiesLabel = false;
  bool enabled = false;
  bool operator==(const SelectAllRule&) const = default;
};
SelectAllRule selectAllRule(const DuplicatesResults& results, bool deleting);
std::vector<std::string> selectAllIds(const DuplicatesResults& results);

// The groups of the rows without the removed items; a group left with one
// item goes, the others keep their keeper first and count the bytes of
// their remaining copies.
std::vector<SimilarMediaGroup> withoutRemoved(const std::vector<ResultRow>& rows,
                                              const std::vector<AlbumMediaItem>& removed);

// The groups restricted to the items whose ids are given, with the same
// rules; a group whose keeper went is led by its first remaining item.
std::vector<SimilarMediaGroup> keepingOnly(const std::vector<SimilarMediaGroup>& groups,
                                           const std::set<std::string>& ids);

std::int64_t bytesOf(const std::vector<AlbumMediaItem>& items);

}  // namespace lumarex::cleanup
