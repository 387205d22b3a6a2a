/*
 * Decides what the help screen shows: a section's icon, the section for a selection, whether a
 * query counts as a search, and which cards are open. Card states are stored under a text key, so
 * a caller should build it with key() and use the same one for expanded() and remember().
 */
#include "screen_logic/help/help_screen_rules.hpp"

#include "core/trim_white_space.hpp"
#include "screen_logic/settings/settings_category.hpp"

namespace lumarex {

// Every name is in the Adwaita theme that the app ships against.
std::string_view helpIconName(HelpIcon icon) {
  switch (icon) {
    case HelpIcon::start:
      return "go-home-symbolic";
    case HelpIcon::albums:
      return "folder-symbolic";
    case HelpIcon::browsing:
      return settingsCategoryIcon(SettingsCategory::albums);
    case HelpIcon::viewing:
      return "image-x-generic-symbolic";
    case HelpIcon::editing:
      return "document-edit-symbolic";
    case HelpIcon::organising:
      return "edit-select-all-symbolic";
    case HelpIcon::trash:
      return "user-trash-symbolic";
    case HelpIcon::finding:
      return "system-search-symbolic";
    case HelpIcon::camera:
      return settingsCategoryIcon(SettingsCategory::camera);
    case HelpIcon::account:
      return "avatar-default-symbolic";
    case HelpIcon::sync:
      return settingsCategoryIcon(SettingsCategory::sync);
    case HelpIcon::sharing:
      return "emblem-shared-symbolic";
    case HelpIcon::privacy:
      return settingsCategoryIcon(SettingsCategory::security);
    case HelpIcon::credits:
      return "help-about-symbolic";
  }
  // Reached only by a value outside the enumerators, which gets the same icon as credits.
  return "help-about-symbolic";
}

// The result points into the caller's vector, so it must not be used after that vector is changed
// or destroyed.
const HelpSection* shownHelpSection(const std::vector<HelpSection>& sections,
                                    const std::optional<std::string>& selectedId) {
  if (sections.empty()) return nullptr;
  if (selectedId) {
    for (const HelpSection& section : sections) {
      if (section.id == *selectedId) return &section;
    }
  }
  return &sections.front();
}

bool helpSearchActive(std::string_view query) {
  return !trimWhiteSpace(query, WhiteSpace::unicode).empty();
}

std::string HelpCardMemory::key(std::string_view sectionId, bool searching) {
  // Section "albums" gives "help-section-albums-true" during a search and
  // "help-section-albums-false" otherwise, two separate entries.
  return "help-section-" + std::string(sectionId) + (searching ? "-true" : "-false");
}

bool HelpCardMemory::expanded(const std::string& key, bool initial) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return initial;
  // The pointer form of any_cast gives null on another type instead of throwing; only an exact
  // bool counts, so a stored int 1 reads as closed.
  if (const bool* flag = std::any_cast<bool>(&found->second)) return *flag;
  return false;
}

void HelpCardMemory::remember(const std::string& key, std::any value) {
  values_[key] = std::move(value);
}

}  // namespace lumarex
