#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumarex::ui {

// The tag list of the tag editor while it is open. Entered text is trimmed
// and lower-cased; tags already in the list are compared as they are.
class MediaTagEditor {
 public:
  MediaTagEditor(std::vector<std::string> initialTags, std::vector<std::string> definedTags);

  static std::string normalise(std::string_view text);

  const std::vector<std::string>& tags() const { return tags_; }
  // The defined tags that contain the normalised text and are not in the
  // list, in the defined order; none for an empty text.
  std::vector<std::string> suggestions(std::string_view fieldText) const;
  // Appends the normalised text unless it is empty or present; answers
  // whether it did. The field is cleared either way.
  bool addTag(std::string_view text);
  void removeTag(const std::string& tag);
  // The list, with the text still in the field added as when entered.
  std::vector<std::string> save(std::string_view fieldText) const;

 private:
  std::vector<std::string> tags_;
  std::vector<std::string> defined_;
};

}  // namespace lumarex::ui
