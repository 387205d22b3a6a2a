/*
 * Turns groups of similar items into the rows and lookups behind a results list, then answers
 * selection questions from them. adopt fills it all in one go: the rows, the removable copies and
 * an index from id to position in that list, which removableItem and the selection functions read.
 * Because the index holds positions, removable must not be reordered or shortened afterwards.
 * After a removal, withoutRemoved derives the remaining groups from the rows, and adopt can take
 * those again.
 */
#include "screen_logic/cleanup/duplicates_results.hpp"

#include <algorithm>

namespace lumarex::cleanup {

// The pointer aims into removable, so it is good only while that vector stays unchanged; an
// unknown id, or a keeper's, gives null.
const AlbumMediaItem* DuplicatesResults::removableItem(const std::string& id) const {
  const auto found = removableIndex_.find(id);
  return found == removableIndex_.end() ? nullptr : &removable[found->second];
}

bool DuplicatesResults::hasHeading(SimilarityKind kind) const {
  return std::any_of(rows.begin(), rows.end(), [kind](const ResultRow& row) { return row.heading == kind; });
}

std::vector<SimilarMediaGroup> DuplicatesResults::groups() const {
  std::vector<SimilarMediaGroup> out;
  for (const auto& row : rows) {
    if (row.group) out.push_back(*row.group);
  }
  return out;
}

DuplicatesResults adopt(const std::vector<SimilarMediaGroup>& groups) {
  DuplicatesResults results;
  // The keepers of all groups are gathered before any copy is judged, since a copy in an early
  // group may lead a later one.
  for (const auto& group : groups) {
    if (!group.items.empty()) results.keeperIds.insert(group.items.front().id);
  }
  for (const auto kind : {SimilarityKind::identical, SimilarityKind::nearIdentical}) {
    bool headed = false;
    for (const auto& group : groups) {
      if (group.kind != kind) continue;
      // The heading comes with the first group of its kind, so a kind without groups gets none and
      // hasHeading also tells whether such groups exist.
      if (!headed) {
        results.rows.push_back({kind, std::nullopt});
        headed = true;
      }
      results.rows.push_back({std::nullopt, group});
      results.reclaimable += group.reclaimableBytes;
      for (std::size_t i = 1; i < group.items.size(); ++i) {
        const auto& item = group.items[i];
        // Take groups {A, B} and {B, C} with 3 and 2 reclaimable bytes, B being 3 bytes: B leads
        // the second group, so its 3 come off the sum of 5 and C's 2 remain.
        if (results.keeperIds.contains(item.id)) {
          results.reclaimable -= item.sizeBytes;
          continue;
        }
        // An id found in several groups gets one entry, at the place where it first appears.
        if (!results.removableIndex_.contains(item.id)) {
          results.removableIndex_.emplace(item.id, results.removable.size());
          results.removable.push_back(item);
        }
        if (kind == SimilarityKind::identical) results.identicalIds.insert(item.id);
      }
    }
  }
  results.groupCount = static_cast<int>(groups.size());
  return results;
}

std::vector<std::string> keptSelection(const std::vector<std::string>& selectedIds, const DuplicatesResults& results) {
  std::vector<std::string> kept;
  for (const auto& id : selectedIds) {
    if (results.removableItem(id) != nullptr) kept.push_back(id);
  }
  return kept;
}

std::vector<AlbumMediaItem> selectedItems(const std::vector<std::string>& selectedIds,
                                          const DuplicatesResults& results) {
  std::vector<AlbumMediaItem> items;
  for (const auto& id : selectedIds) {
    if (const auto* item = results.removableItem(id)) items.push_back(*item);
  }
  return items;
}

void setTicked(std::vector<std::string>& selectedIds, const std::string& id, bool ticked) {
  const auto at = std::find(selectedIds.begin(), selectedIds.end(), id);
  if (ticked && at == selectedIds.end()) selectedIds.push_back(id);
  if (!ticked && at != selectedIds.end()) selectedIds.erase(at);
}

SelectAllRule selectAllRule(const DuplicatesResults& results, bool deleting) {
  return {results.hasHeading(SimilarityKind::nearIdentical),
          !deleting && results.hasHeading(SimilarityKind::identical)};
}

std::vector<std::string> selectAllIds(const DuplicatesResults& results) {
  std::vector<std::string> ids;
  // Walking removable instead of the sorted id set gives the ids in row order.
  for (const auto& item : results.removable) {
    if (results.identicalIds.contains(item.id)) ids.push_back(item.id);
  }
  return ids;
}

namespace {

template <typename Keep>
std::vector<SimilarMediaGroup> filterGroups(const std::vector<SimilarMediaGroup>& groups, Keep keep) {
  std::vector<SimilarMediaGroup> out;
  for (const auto& group : groups) {
    SimilarMediaGroup kept{group.kind, {}, 0};
    for (const auto& item : group.items) {
      if (keep(item)) kept.items.push_back(item);
    }
    // With fewer than two items there is no copy left beside a keeper.
    if (kept.items.size() < 2) continue;
    // Index 0 is the keeper and is not counted: sizes 5, 3, 2 give 5, and once the first item is
    // gone, 3 leads and the count is 2.
    for (std::size_t i = 1; i < kept.items.size(); ++i) kept.reclaimableBytes += kept.items[i].sizeBytes;
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

std::vector<SimilarMediaGroup> withoutRemoved(const std::vector<ResultRow>& rows,
                                              const std::vector<AlbumMediaItem>& removed) {
  std::set<std::string> removedIds;
  for (const auto& item : removed) removedIds.insert(item.id);
  std::vector<SimilarMediaGroup> groups;
  for (const auto& row : rows) {
    if (row.group) groups.push_back(*row.group);
  }
  return filterGroups(groups, [&](const AlbumMediaItem& item) { return !removedIds.contains(item.id); });
}

std::vector<SimilarMediaGroup> keepingOnly(const std::vector<SimilarMediaGroup>& groups,
                                           const std::set<std::string>& ids) {
  if (groups.empty()) return {};
  return filterGroups(groups, [&](const AlbumMediaItem& item) { return ids.contains(item.id); });
}

std::int64_t bytesOf(const std::vector<AlbumMediaItem>& items) {
  std::int64_t total = 0;
  for (const auto& item : items) total += item.sizeBytes;
  return total;
}

}  // namespace lumarex::cleanup
