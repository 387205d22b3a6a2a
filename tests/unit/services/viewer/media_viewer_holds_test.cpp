/*
 * Exercises the services through which several viewers share one screen state, with the addresses
 * of local ints standing for the holders. Holders overlap and leave in turn, and after each step
 * the tests look at the combined state, which must not fall back while another holder remains.
 * Rotation differs in that the top holder decides, and a plain function for turning insets is
 * checked at the end.
 */
#include "services/viewer/media_viewer_holds.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

TEST(MediaViewerHolds, ScreenStaysAwakeWhileAnyViewerOrVideoHolds) {
  MediaViewerScreenAwakeService service;
  int lower = 0, upper = 0, video = 0;
  service.setEnabledFor(&lower, true);
  service.setEnabledFor(&upper, true);
  service.release(&upper);
  EXPECT_TRUE(service.awake());

  // A video that stops while a viewer still holds leaves it awake.
  service.setVideoPlaying(&video, true);
  service.setVideoPlaying(&video, false);
  EXPECT_TRUE(service.awake());
  // Four more calls followed the first, yet the combined state switched just once.
  EXPECT_EQ(service.changes(), 1);

  service.release(&lower);
  EXPECT_FALSE(service.awake());
  service.setVideoPlaying(&video, true);
  EXPECT_TRUE(service.awake());
  service.setVideoPlaying(&video, false);
  EXPECT_FALSE(service.awake());
  // The switches are on with the first viewer, off with the last, then on and off with the video.
  EXPECT_EQ(service.changes(), 4);
}

TEST(MediaViewerHolds, RotationFollowsTheTopHolder) {
  MediaViewerRotationService service;
  int lower = 0, upper = 0;
  service.applyFor(&lower, MediaViewerRotationMode::portrait);
  service.applyFor(&upper, MediaViewerRotationMode::landscape);
  // A change of a holder below does not apply while another is on top.
  service.applyFor(&lower, MediaViewerRotationMode::sensor);
  EXPECT_EQ(service.appliedMode(), MediaViewerRotationMode::landscape);
  EXPECT_EQ(service.holderCount(), 2U);

  service.release(&upper);
  // The mode that lower asked for while covered was remembered and takes effect now, not its first
  // one, portrait.
  EXPECT_EQ(service.appliedMode(), MediaViewerRotationMode::sensor);
  service.release(&lower);
  EXPECT_EQ(service.appliedMode(), std::nullopt);
  service.release(&lower);  // twice is harmless
}

TEST(MediaViewerHolds, SystemChromeIsHeldUntilTheLastViewerLeaves) {
  MediaViewerSystemChromeService service;
  int first = 0, second = 0;
  service.acquire(&first);
  service.acquire(&second);
  service.release(&first);
  EXPECT_TRUE(service.held());
  service.release(&second);
  EXPECT_FALSE(service.held());
}

TEST(MediaViewerHolds, InsetsTurnWithTheContent) {
  const ViewerInsets insets{.left = 1, .top = 2, .right = 3, .bottom = 4};
  EXPECT_EQ(rotateInsetsForContent(insets, 0), insets);
  // Each quarter turn moves the sides on by one place, so the old top becomes the left and the old
  // left the bottom.
  EXPECT_EQ(rotateInsetsForContent(insets, 1), (ViewerInsets{2, 3, 4, 1}));
  EXPECT_EQ(rotateInsetsForContent(insets, 2), (ViewerInsets{3, 4, 1, 2}));
  EXPECT_EQ(rotateInsetsForContent(insets, 3), (ViewerInsets{4, 1, 2, 3}));
  EXPECT_EQ(rotateInsetsForContent(insets, 5), rotateInsetsForContent(insets, 1));
  // Turns wrap in both directions: 5 counts as 1 and -1 as 3. The remainder operator alone would
  // leave -1 negative.
  EXPECT_EQ(rotateInsetsForContent(insets, -1), rotateInsetsForContent(insets, 3));
}

}  // namespace
}  // namespace lumarex
