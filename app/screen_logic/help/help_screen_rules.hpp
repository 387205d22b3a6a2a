#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/help/help_section.hpp"

namespace lumarex {

// The theme icon of a help section's picture; the sections that match a
// settings category share that category's icon.
std::string_view helpIconName(HelpIcon icon);

// The section the wide help shows for a selection: the selected one while
// the sections hold it, else the first; none when there are no sections. A
// search that hides the selection therefore shows the first result without
// forgetting what was selected.
const HelpSection* shownHelpSection(const std::vector<HelpSection>& sections,
                                    const std::optional<std::string>& selectedId);

// Whether a search is active: the query holds more than white space.
bool helpSearchActive(std::string_view query);

// Which section cards are open, remembered per section and per searching
// flag for as long as the help screen lives, so starting or clearing a
// search opens or closes every card afresh while a card opened by hand
// stays open.
class HelpCardMemory {
 public:
  // "help-section-" + id + "-" + "true" or "false".
  static std::string key(std::string_view sectionId, bool searching);

  // The remembered state under `key`; `initial` when nothing is remembered,
  // closed when what is remembered is not a yes or no.
  bool expanded(const std::string& key, bool initial) const;
  void remember(const std::string& key, std::any value);

 private:
  std::map<std::string, std::any> values_;
};

}  // namespace lumarex
