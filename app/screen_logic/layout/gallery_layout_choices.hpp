#pragma once

#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"
#include "screen_logic/layout/tile_layout.hpp"

// What the gallery preferences mean for the layout of a listing, and the
// column choices the settings offer for it.
namespace lumarex {

// The arrangement of a view mode and grid style: the list form whatever the
// style, else the grid style's own.
TileLayoutStyle tileLayoutStyleFor(CollectionViewMode viewMode, GridLayoutStyle gridStyle);

// The column count of a listing `width` wide: the fixed count when one is
// set (at least 1), else the automatic count for the size's tile widths.
int resolvedColumns(std::optional<int> fixedColumns, AutomaticColumnSize autoSize, double width);

// The fixed column counts offered for a device class, in order: mobile 1-3,
// tablet 2-5, desktop 3-6.
std::vector<int> columnCountOptions(DeviceClass deviceClass);

// "Automatic small" ... "Automatic big" in the catalogue's language.
std::string automaticColumnSizeLabel(const AppLocalizations& localizations, AutomaticColumnSize size);

}  // namespace lumarex
