/*
 * Turns the gallery preferences into what a listing needs: an arrangement, a column count, and the
 * choices and labels for setting that count. The return after each switch serves a value that no
 * case names, so the functions give a usable result for it too.
 */
#include "screen_logic/layout/gallery_layout_choices.hpp"

#include <algorithm>

#include "screen_logic/layout/auto_grid_columns.hpp"

namespace lumarex {

TileLayoutStyle tileLayoutStyleFor(CollectionViewMode viewMode, GridLayoutStyle gridStyle) {
  if (viewMode == CollectionViewMode::list) return TileLayoutStyle::list;
  switch (gridStyle) {
    case GridLayoutStyle::standard:
      return TileLayoutStyle::grid;
    case GridLayoutStyle::masonry:
      return TileLayoutStyle::masonry;
    case GridLayoutStyle::masonryWidth:
      return TileLayoutStyle::quiltedSameHeight;
    case GridLayoutStyle::masonryMixed:
      return TileLayoutStyle::quiltedMixed;
  }
  return TileLayoutStyle::grid;
}

int resolvedColumns(std::optional<int> fixedColumns, AutomaticColumnSize autoSize, double width) {
  // A fixed count wins whatever the width and the automatic size; zero or a negative count becomes
  // one column.
  if (fixedColumns) return std::max(*fixedColumns, 1);
  // The largest tile width goes first. All three parameters are doubles, so a swapped order would
  // still compile. With tiles of 100 to 200 and a width of 403, four columns result: (403 - 3) / 4
  // = 100.
  return ui::resolveAutoGridColumns(maxTileWidth(autoSize), minTileWidth(autoSize), width);
}

// resolvedColumns does not consult these lists: a fixed count of 6 is used as it is, whatever the
// device class.
std::vector<int> columnCountOptions(DeviceClass deviceClass) {
  switch (deviceClass) {
    case DeviceClass::mobile:
      return {1, 2, 3};
    case DeviceClass::tablet:
      return {2, 3, 4, 5};
    case DeviceClass::desktop:
      return {3, 4, 5, 6};
  }
  return {3, 4, 5, 6};
}

std::string automaticColumnSizeLabel(const AppLocalizations& localizations, AutomaticColumnSize size) {
  switch (size) {
    case AutomaticColumnSize::small:
      return localizations.automaticSmallOption();
    case AutomaticColumnSize::mediumSmall:
      return localizations.automaticMediumSmallOption();
    case AutomaticColumnSize::medium:
      return localizations.automaticMediumOption();
    case AutomaticColumnSize::mediumLarge:
      return localizations.automaticMediumLargeOption();
    case AutomaticColumnSize::big:
      return localizations.automaticBigOption();
  }
  return localizations.automaticMediumSmallOption();
}

}  // namespace lumarex
