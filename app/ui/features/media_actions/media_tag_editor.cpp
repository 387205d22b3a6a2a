/*
 * Holds the working tag list of an open editor. Suggesting, adding and saving all pass entered
 * text through normalise, so they agree on which tag a text stands for. Only addTag and removeTag
 * change the list; save works on a copy.
 */
#include "ui/features/media_actions/media_tag_editor.hpp"

#include <glibmm/ustring.h>

#include <algorithm>

#include "core/trim_white_space.hpp"

namespace lumarex::ui {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

MediaTagEditor::MediaTagEditor(std::vector<std::string> initialTags, std::vector<std::string> definedTags)
    : tags_(std::move(initialTags)), defined_(std::move(definedTags)) {}

std::string MediaTagEditor::normalise(std::string_view text) {
  return Glib::ustring(std::string(trimWhiteSpace(text, WhiteSpace::unicode))).lowercase();
}

std::vector<std::string> MediaTagEditor::suggestions(std::string_view fieldText) const {
  const std::string q = normalise(fieldText);
  std::vector<std::string> out;
  if (q.empty()) return out;
  for (const auto& tag : defined_) {
    // A match anywhere in the tag counts, not only at its start: the query "ach" offers "beach".
    if (tag.find(q) != std::string::npos && !contains(tags_, tag)) out.push_back(tag);
  }
  return out;
}

bool MediaTagEditor::addTag(std::string_view text) {
  std::string tag = normalise(text);
  if (tag.empty() || contains(tags_, tag)) return false;
  tags_.push_back(std::move(tag));
  return true;
}

void MediaTagEditor::removeTag(const std::string& tag) {
  // The value is compared exactly, without normalising, so an initial tag with capitals can be
  // removed too.
  auto it = std::find(tags_.begin(), tags_.end(), tag);
  if (it != tags_.end()) tags_.erase(it);
}

std::vector<std::string> MediaTagEditor::save(std::string_view fieldText) const {
  std::vector<std::string> out = tags_;
  std::string pending = normalise(fieldText);
  // With "sea" listed, a pending " Sun " gives "sea", "sun", while a pending "SEA" gives just
  // "sea".
  if (!pending.empty() && !contains(out, pending)) out.push_back(std::move(pending));
  return out;
}

}  // namespace lumarex::ui
