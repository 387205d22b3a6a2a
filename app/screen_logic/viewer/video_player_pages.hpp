#pragma once

#include <optional>

namespace lumarex {

// Which viewer pages may hold a video player: the current one and one
// neighbour, so that at most two players decode at once.
//
// The neighbour is the next page in the direction the viewer last moved
// (`direction` > 0 towards later items, < 0 towards earlier ones), and the
// other neighbour at an end of the list. With `wrapsToFirst` (a slideshow
// going round) the first item follows the last. None when the list holds
// only the current item.
std::optional<int> videoPlayerNeighbour(int current, int count, int direction, bool wrapsToFirst);

// Whether the page of item `index` may hold a player.
bool mayHoldVideoPlayer(int index, int current, std::optional<int> neighbour);

}  // namespace lumarex
