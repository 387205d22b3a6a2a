/*
 * Picks the neighbour by trying the direction of travel, then the wrap, then the opposite side; a
 * direction of 0 counts as forward.
 */
#include "screen_logic/viewer/video_player_pages.hpp"

namespace lumarex {

std::optional<int> videoPlayerNeighbour(int current, int count, int direction, bool wrapsToFirst) {
  if (count < 2 || current < 0 || current >= count) return std::nullopt;
  const int step = direction < 0 ? -1 : 1;
  const auto inList = [count](int index) { return index >= 0 && index < count; };
  if (inList(current + step)) return current + step;
  // At index 2 of 3 going forward, this gives 0 when wrapping and 1 otherwise.
  if (step > 0 && wrapsToFirst) return 0;
  if (inList(current - step)) return current - step;
  return std::nullopt;
}

bool mayHoldVideoPlayer(int index, int current, std::optional<int> neighbour) {
  return index == current || (neighbour && index == *neighbour);
}

}  // namespace lumarex
