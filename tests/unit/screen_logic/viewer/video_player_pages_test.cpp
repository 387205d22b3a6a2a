/*
 * Pins down which page besides the current one may keep a video player. The neighbour is worked
 * out from the current index, the item count, the direction of travel and the wrap flag, and that
 * result is then handed to the check that admits or refuses each page.
 */
#include "screen_logic/viewer/video_player_pages.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumarex {
namespace {

TEST(VideoPlayerPages, TheNeighbourLiesAheadInTheDirectionOfTravel) {
  struct Case {
    const char* name;
    int current;
    int count;
    int direction;
    bool wrapsToFirst;
    std::optional<int> expected;
  };
  // Direction 0 counts as forward. At either end the choice turns back into the list, so 9 of 10
  // gives 8, unless wrapping forward gives 0.
  const std::vector<Case> cases{
      {"forward at first", 3, 10, 0, false, 4},
      {"forward", 3, 10, 1, false, 4},
      {"backward", 3, 10, -1, false, 2},
      {"forward at the last item turns back", 9, 10, 1, false, 8},
      {"backward at the first item turns ahead", 0, 10, -1, false, 1},
      {"a slideshow going round reaches the first", 9, 10, 1, true, 0},
      {"going round changes nothing backward", 0, 10, -1, true, 1},
      {"two items", 1, 2, 1, false, 0},
      {"a single item has none", 0, 1, 1, true, std::nullopt},
      {"no items", 0, 0, 1, false, std::nullopt},
      {"an index outside the list has none", 5, 3, 1, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(videoPlayerNeighbour(c.current, c.count, c.direction, c.wrapsToFirst), c.expected) << c.name;
  }
}

TEST(VideoPlayerPages, OnlyTheCurrentPageAndTheNeighbourHoldAPlayer) {
  // Travelling backward from 4 makes 3 the neighbour, so the scan keeps 3 and 4.
  const auto neighbour = videoPlayerNeighbour(4, 10, -1, false);
  std::vector<int> holders;
  for (int index = 0; index < 10; ++index)
    if (mayHoldVideoPlayer(index, 4, neighbour)) holders.push_back(index);
  EXPECT_EQ(holders, (std::vector<int>{3, 4}));
  EXPECT_TRUE(mayHoldVideoPlayer(0, 0, std::nullopt));
  EXPECT_FALSE(mayHoldVideoPlayer(1, 0, std::nullopt));
}

}  // namespace
}  // namespace lumarex
