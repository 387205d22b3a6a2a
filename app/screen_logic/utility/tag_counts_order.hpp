#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumarex::utility {

// One row of the tag list.
struct TagCount {
  std::string tag;
  int count = 0;
  bool operator==(const TagCount&) const = default;
};

// The tags ascending by UTF-16 code units, with no locale collation:
// upper case before lower case, a letter beyond U+FFFF before U+E000. Tags
// stay exactly as stored, blanks and case included.
std::vector<TagCount> tagCountsInOrder(const std::map<std::string, int>& counts);

}  // namespace lumarex::utility
