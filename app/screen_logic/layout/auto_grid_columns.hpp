#pragma once

namespace lumarex::ui {

// The column count of an automatic grid with 1-pixel gaps between tiles:
// the most columns whose tiles are at least `minTile` wide, as long as they
// are at most `maxTile` wide; otherwise one column. A width that is not a
// positive finite number counts as `maxTile`.
int resolveAutoGridColumns(double maxTile, double minTile, double available);

}  // namespace lumarex::ui
