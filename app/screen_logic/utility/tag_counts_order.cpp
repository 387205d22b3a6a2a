/*
 * Turns a map of tag counts into sorted list rows.
 */
#include "screen_logic/utility/tag_counts_order.hpp"

#include <algorithm>

#include "core/utf16.hpp"

namespace lumarex::utility {

std::vector<TagCount> tagCountsInOrder(const std::map<std::string, int>& counts) {
  std::vector<TagCount> rows;
  rows.reserve(counts.size());
  for (const auto& [tag, count] : counts) rows.push_back({tag, count});
  // The map iterates in byte order, which differs for UTF-8 beyond U+FFFF: U+1F600 starts with the
  // unit 0xD83D and so sorts before U+E000.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TagCount& a, const TagCount& b) { return utf16::less(a.tag, b.tag); });
  return rows;
}

}  // namespace lumarex::utility
