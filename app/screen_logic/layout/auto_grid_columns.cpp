#include "screen_logic/layout/auto_grid_columns.hpp"

#include <cmath>
#include <limits>

namespace lumarex::ui {

int resolveAutoGridColumns(double maxTile, double minTile, double available) {
  if (!std::isfinite(available) || available <= 0) available = maxTile;
  double start = std::floor((available + 1) / (minTile + 1));
  if (!(start >= 1)) start = 1;
  if (start > std::numeric_limits<int>::max()) start = std::numeric_limits<int>::max();
  for (int n = static_cast<int>(start); n >= 1; --n) {
    double tile = (available - (n - 1)) / n;
    if (tile >= minTile && (n == 1 || tile <= maxTile)) return n;
    // Fewer columns only make the tiles wider: none above one column can
    // come back under the largest width.
    if (tile > maxTile && n > 2) n = 2;
  }
  return 1;
}

}  // namespace lumarex::ui
