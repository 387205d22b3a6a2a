/*
 * Checks how a frame-state map, read through WindowChromeState::fromMap, becomes the space the
 * window chrome takes: an enabled flag, then the left, right and top insets. Each case goes from
 * JSON text to state to insets, so a change in either step shows here.
 */
#include <gtest/gtest.h>

#include "engine/value_text.hpp"
#include "services/window_chrome/window_chrome_inset_data.hpp"

namespace lumarex {
namespace {

TEST(WindowChromeInsetDataTest, FromFrameStates) {
  struct Case {
    const char* state;
    WindowChromeInsetData insets;
  };
  // With drawn buttons the side inset is 20 plus 32 per button: 52 for one, 84 for two, 116 for
  // three, but 0 for an empty list. Native buttons use buttonsInset (90) instead. Full screen
  // clears the side and top insets yet keeps the flag true.
  const Case cases[] = {
      {R"({})", {false, 0, 0, 0}},
      {R"({"customFrame": false, "buttonSide": "right", "buttons": ["close"]})", {false, 0, 0, 0}},
      {R"({"customFrame": true, "buttonSide": "right", "buttons": ["close"]})", {true, 0, 52, 60}},
      {R"({"customFrame": true, "buttonSide": "left", "buttons": ["close", "maximize"]})", {true, 84, 0, 60}},
      {R"({"customFrame": true, "buttonSide": "right", "buttons": ["minimize", "maximize", "close"]})",
       {true, 0, 116, 60}},
      {R"({"customFrame": true, "buttonSide": "none", "buttons": ["minimize", "maximize", "close"]})",
       {true, 0, 0, 60}},
      {R"({"customFrame": true, "buttonSide": "right", "buttons": []})", {true, 0, 0, 60}},
      {R"({"customFrame": true, "buttonSide": "right", "buttons": ["close"], "fullScreen": true})", {true, 0, 0, 0}},
      {R"({"customFrame": true, "buttonSide": "left", "nativeButtons": true, "buttonsInset": 90.0,)"
       R"( "buttons": ["close"]})",
       {true, 90, 0, 60}},
      {R"({"customFrame": true, "buttonSide": "left", "nativeButtons": true, "buttonsInset": 90.0,)"
       R"( "fullScreen": true})",
       {true, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto state = WindowChromeState::fromMap(engine::parseValue(c.state));
    EXPECT_EQ(WindowChromeInsetData::fromState(state), c.insets) << c.state;
  }
}

TEST(WindowChromeInsetDataTest, CopyWithKeepsEnabledAndTop) {
  WindowChromeInsetData data{true, 10, 116, 60};
  EXPECT_EQ(data.copyWith(0, 116), (WindowChromeInsetData{true, 0, 116, 60}));
  EXPECT_EQ(WindowChromeInsetData::none(), (WindowChromeInsetData{false, 0, 0, 0}));
}

}  // namespace
}  // namespace lumarex
