#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"

namespace lumarex::ui {

// Edits one item's tags as removable chips and a field with suggestions from
// the library's tags. Stores nothing: answers the new list on Save, or none
// when cancelled or dismissed.
class MediaTagEditorDialog {
 public:
  static Task<std::optional<std::vector<std::string>>> show(NavigatorKey key, std::vector<std::string> initialTags,
                                                            std::vector<std::string> definedTags);
};

}  // namespace lumarex::ui
