#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

class SettingsProvider;

std::vector<SettingsChoice<CollectionViewMode>> viewModeChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<GridLayoutStyle>> gridStyleChoices(const AppLocalizations& texts);

// The column options of a device class: the five automatic sizes ("auto_"
// and the size's stored name), then the fixed counts the class offers.
std::vector<SettingsChoice<std::string>> columnSelectionItems(const AppLocalizations& texts, DeviceClass device);
// The count's digits when a count is set, else "auto_" and the size's name.
std::string columnSelectionValue(AutomaticColumnSize size, std::optional<std::int64_t> count);
// What the dropdown shows for a value it does not offer (a count of 7, or 1
// on the desktop).
std::string columnSelectionLabel(const AppLocalizations& texts, AutomaticColumnSize size,
                                 std::optional<std::int64_t> count);
// The automatic size of an "auto_" selection (an unknown name reads as the
// default); none for any other selection.
std::optional<AutomaticColumnSize> autoColumnSizeForSelection(const std::string& selection);

// Which columns a selection sets.
enum class ColumnTarget { mediaGrid, albumList };
// The write of a column selection for `device`: the automatic size (which
// also clears the fixed count) or the fixed count; none for a selection that
// is neither, or that is the shown value.
std::optional<Task<void>> columnSelectionWrite(SettingsProvider& settings, DeviceClass device, ColumnTarget target,
                                               const std::string& shown, const std::string& selection);

}  // namespace lumarex
