// The media listing's decisions that need no display: what a gesture does,
// when the image gate opens, when a prewarm is sent, and the card's band.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "ui/features/tile_grid/browser_warmup.hpp"
#include "ui/features/tile_grid/media_card_painter.hpp"
#include "ui/features/tile_grid/tile_gestures.hpp"

namespace lumarex::ui {
namespace {

// One row of the table: the gesture, the state of the listing and the handlers its host gave, with
// the action expected. The flags vary independently, and eight of the sixteen combinations are
// listed.
struct GestureCase {
  TileGesture gesture;
  bool selectionMode;
  bool hasLongPress;
  bool hasToggle;
  TileAction expected;
};

// gtest calls it for failure messages, and the suite's name generator below uses its text as the
// test name. It may therefore hold only letters, digits and underscores, and must differ between
// rows: the first row reads tap_browsing_noMenu_noToggle. The expected action is left out, so two
// rows with the same four inputs would clash.
void PrintTo(const GestureCase& c, std::ostream* os) {
  *os << (c.gesture == TileGesture::tap ? "tap" : "longPress") << (c.selectionMode ? "_selecting" : "_browsing")
      << (c.hasLongPress ? "_menu" : "_noMenu") << (c.hasToggle ? "_toggle" : "_noToggle");
}

class GestureTable : public ::testing::TestWithParam<GestureCase> {};

TEST_P(GestureTable, GivesTheHostsAction) {
  const GestureCase& c = GetParam();
  EXPECT_EQ(tileActionFor(c.gesture, c.selectionMode, c.hasLongPress, c.hasToggle), c.expected);
}

constexpr auto tap = TileGesture::tap;
constexpr auto hold = TileGesture::longPress;
// While browsing, a tap opens the item whatever handlers exist, and a hold needs the long-press
// handler. While selecting, a tap needs the toggle handler and never falls back to opening, and a
// hold does nothing even when both handlers are there.
INSTANTIATE_TEST_SUITE_P(Cases, GestureTable,
                         ::testing::Values(GestureCase{tap, false, false, false, TileAction::open},
                                           GestureCase{tap, false, true, true, TileAction::open},
                                           GestureCase{hold, false, true, false, TileAction::showMenu},
                                           GestureCase{hold, false, false, true, TileAction::none},
                                           GestureCase{tap, true, true, true, TileAction::toggleSelection},
                                           GestureCase{tap, true, true, false, TileAction::none},
                                           GestureCase{hold, true, true, true, TileAction::none},
                                           GestureCase{hold, true, false, false, TileAction::none}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// An animation the test moves by hand; it counts who listens.
class HandAnimation final : public FanoutAnimation {
 public:
  double value() const override { return value_; }
  bool completed() const override { return completed_; }
  // Ids count up and are not reused, so removing an old id a second time cannot take away a later
  // listener.
  ListenerId addListener(std::function<void()> listener) override {
    listeners_.emplace(next_, std::move(listener));
    return next_++;
  }
  void removeListener(ListenerId id) override { listeners_.erase(id); }

  // The new value and the completed flag are set before anyone is told, so listeners read the
  // state they are called for. The loop runs over a copy because a listener may remove itself
  // while it is called, and the lookup in the live map skips one that an earlier listener removed
  // in the same round.
  void moveTo(double value) {
    value_ = value;
    completed_ = value >= 1;
    auto copy = listeners_;
    for (auto& [id, listener] : copy)
      if (listeners_.contains(id)) listener();
  }
  std::size_t listeners() const { return listeners_.size(); }

 private:
  double value_ = 0;
  bool completed_ = false;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId next_ = 1;
};

// Stands in for the listing around a BrowserWarmup: steps meant for after a frame wait in frames_
// until the test calls frame(), and sent ranges and gate openings are recorded.
class WarmupTest : public ::testing::Test {
 protected:
  // The hooks point back into the fixture and read estimate_ when they are called, so a test
  // scrolls by changing that field between two requests.
  BrowserWarmup::Hooks hooks() {
    return {.afterFrame = [this](std::function<void()> step) { frames_.push_back(std::move(step)); },
            .estimate = [this] { return estimate_; },
            .send = [this](IndexRange range) { sent_.push_back(range); },
            .imagesEnabled = [this] { ++enabledCalls_; }};
  }
  // Draws one frame: the steps waiting for it run.
  void frame() {
    // The queue is emptied before its steps run, so a step that asks for another frame waits for
    // the next call instead of growing the vector being walked.
    auto steps = std::move(frames_);
    frames_.clear();
    for (auto& step : steps) step();
  }

  std::vector<std::function<void()>> frames_;
  // By default a screenful of 24 out of 100 items is visible from the top, which makes 24 to 48
  // the next window.
  PrewarmEstimate estimate_{.length = 100, .firstVisible = 0, .visibleCount = 24};
  std::vector<IndexRange> sent_;
  int enabledCalls_ = 0;
};

TEST_F(WarmupTest, SendsTheNextScreenfulOneFrameAfterTheRequestAndEachWindowOnce) {
  BrowserWarmup warmup(hooks());
  // Without an animation the image gate opens at once, and the first prewarm is queued for the
  // next frame.
  warmup.start();
  EXPECT_TRUE(warmup.imagesEnabled());
  EXPECT_TRUE(sent_.empty()) << "nothing before the frame";
  warmup.requestPrewarm();
  ASSERT_EQ(frames_.size(), 1u) << "a second request while one is queued adds none";
  frame();
  ASSERT_EQ(sent_.size(), 1u);
  // The window starts behind the visible items, 0 + 24 = 24, and is one screenful long, 24 + 24 =
  // 48.
  EXPECT_EQ(sent_[0], (IndexRange{24, 48}));

  // Scrolling within the same window sends nothing.
  estimate_.firstVisible = 0;
  warmup.requestPrewarm();
  frame();
  EXPECT_EQ(sent_.size(), 1u);

  // Further down: the next window.
  estimate_.firstVisible = 12;
  // 12 + 24 = 36 and 36 + 24 = 60. The overlap with the window already sent does not hold it back,
  // since it is a different window.
  warmup.requestPrewarm();
  frame();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1], (IndexRange{36, 60}));

  // At the end of the list nothing is left to prewarm.
  estimate_.firstVisible = 90;
  // The window would start at 90 + 24 = 114, past the 100 items.
  warmup.requestPrewarm();
  frame();
  EXPECT_EQ(sent_.size(), 2u);

  // After a reset the same window goes out again.
  estimate_.firstVisible = 12;
  // Forgets what was sent, so 36 to 60 goes out again as the third send.
  warmup.resetWindow();
  warmup.requestPrewarm();
  frame();
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(WarmupTest, AnEmptyListSendsNothing) {
  estimate_ = {.length = 0, .firstVisible = 0, .visibleCount = 24};
  BrowserWarmup warmup(hooks());
  warmup.start();
  frame();
  EXPECT_TRUE(sent_.empty());
}

TEST_F(WarmupTest, TheFanOutHoldsBackPicturesAndThePrewarmUntilItEnds) {
  // Declared before the warmup and so destroyed after it: the warmup keeps a pointer to the
  // animation and takes its listeners off when it goes.
  HandAnimation animation;
  BrowserWarmup warmup(hooks());
  warmup.setAnimation(&animation);
  warmup.start();
  EXPECT_FALSE(warmup.imagesEnabled());
  EXPECT_EQ(enabledCalls_, 0);
  // One listener opens the image gate, the other waits to queue the prewarm.
  EXPECT_EQ(warmup.listenersAttached(), 2);
  warmup.requestPrewarm();
  EXPECT_EQ(animation.listeners(), 2u) << "a second request adds no second listener";

  animation.moveTo(0.5);
  EXPECT_FALSE(warmup.imagesEnabled());
  EXPECT_TRUE(frames_.empty()) << "no prewarm is queued during the fan-out";

  // Both listeners run inside this call. The gate opens immediately, while the prewarm still takes
  // the usual detour over a frame.
  animation.moveTo(1);
  EXPECT_TRUE(warmup.imagesEnabled());
  EXPECT_EQ(enabledCalls_, 1);
  EXPECT_EQ(animation.listeners(), 0u) << "both listeners detach themselves";
  EXPECT_TRUE(sent_.empty()) << "the prewarm waits for the next frame";
  frame();
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(WarmupTest, AReplacedAnimationKeepsNoListenerOnTheOldOne) {
  HandAnimation first;
  HandAnimation second;
  BrowserWarmup warmup(hooks());
  warmup.setAnimation(&first);
  warmup.start();
  ASSERT_EQ(first.listeners(), 2u);
  // The swap takes both listeners off the old animation but puts only the gate's on the new one;
  // the waiting prewarm is not carried over.
  EXPECT_TRUE(warmup.setAnimation(&second));
  EXPECT_EQ(first.listeners(), 0u);
  EXPECT_EQ(second.listeners(), 1u) << "the gate listens to the new one";
  EXPECT_FALSE(warmup.setAnimation(&second)) << "the same object changes nothing";
  // The old one ending changes nothing any more.
  first.moveTo(1);
  EXPECT_FALSE(warmup.imagesEnabled());
  second.moveTo(1);
  EXPECT_TRUE(warmup.imagesEnabled());
}

// The queued step outlives the warmup that made it, because frames_ owns it. It has to notice that
// its owner is gone before using any of it.
TEST_F(WarmupTest, AListingGoneBeforeItsFrameDoesNothing) {
  {
    BrowserWarmup warmup(hooks());
    warmup.start();
    ASSERT_EQ(frames_.size(), 1u);
  }
  frame();
  EXPECT_TRUE(sent_.empty());
}

// A listener left behind would be called on a destroyed warmup at the animation's next move, so
// destruction has to detach both even in the middle of the fan-out.
TEST_F(WarmupTest, AnAnimationGoneFromTheListingLosesItsListeners) {
  HandAnimation animation;
  {
    BrowserWarmup warmup(hooks());
    warmup.setAnimation(&animation);
    warmup.start();
    ASSERT_EQ(animation.listeners(), 2u);
  }
  EXPECT_EQ(animation.listeners(), 0u);
}

// Negative sizes read as zero. From 1 KB on, values below ten keep one decimal and larger ones
// none: 1536 / 1024 gives 1.5 KB, 10240 / 1024 gives 10 KB. TB is the largest unit, so 4096 TB is
// not carried further. The LL suffixes matter because 5 << 30 does not fit a 32-bit int.
TEST(MediaBand, SizesReadAsTheBandShowsThem) {
  const std::vector<std::pair<std::int64_t, std::string>> cases{
      {-5, "0 B"},      {0, "0 B"},          {512, "512 B"},        {1023, "1023 B"},      {1536, "1.5 KB"},
      {10240, "10 KB"}, {1048576, "1.0 MB"}, {5LL << 30, "5.0 GB"}, {3LL << 40, "3.0 TB"}, {4096LL << 40, "4096 TB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBandSize(bytes), text) << bytes;
}

TEST(MediaBand, ShowsOnlyWhatItsFlagsAsk) {
  const AppLocalizations& en = lookupAppLocalizations("en");
  const MediaDateContext dates{.locale = "en", .currentYear = 2026};
  AlbumMediaItem video;
  video.id = "a::clip.mp4";
  video.fileName = "<b>&amp; clip.mp4";
  video.type = AlbumMediaType::video;
  video.sizeBytes = 1536;
  GalleryPreferences preferences;
  preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::none;
  // With the overlay mode at none, the band stays hidden with the show flags still at their
  // defaults.
  EXPECT_FALSE(mediaBandText(video, preferences, en, dates).shown());

  preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
  // All four flags are set by hand, so the custom mode is tested without leaning on their
  // defaults.
  preferences.albumThumbnailOverlayShowFileName = false;
  preferences.albumThumbnailOverlayShowType = false;
  preferences.albumThumbnailOverlayShowSize = false;
  preferences.albumThumbnailOverlayShowDate = false;
  EXPECT_FALSE(mediaBandText(video, preferences, en, dates).shown());

  preferences.albumThumbnailOverlayShowSize = true;
  // The first part is the name and the second the details, so a size alone leaves the name empty.
  EXPECT_EQ(mediaBandText(video, preferences, en, dates), (MediaBandText{"", "1.5 KB"}));

  preferences.albumThumbnailOverlayShowType = true;
  preferences.albumThumbnailOverlayShowFileName = true;
  // The name is kept as it is: the painter sets it as plain text.
  EXPECT_EQ(mediaBandText(video, preferences, en, dates), (MediaBandText{"<b>&amp; clip.mp4", "Video \u00B7 1.5 KB"}));
}

// The second id is built at run time, which shows that the colour follows the text and not the
// string object. The 200 ids then have to reach exactly six different colours.
TEST(MediaBand, AnItemKeepsItsPlaceholderColour) {
  EXPECT_EQ(mediaPlaceholderColor("album::a.jpg"), mediaPlaceholderColor(std::string("album::") + "a.jpg"));
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(mediaPlaceholderColor("album::" + std::to_string(i)).argb);
  EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
}  // namespace lumarex::ui
