/*
 * Turns a frame state into the width to keep free on the side of the caption buttons, and the
 * height of the title area.
 */
#include "services/window_chrome/window_chrome_inset_data.hpp"

namespace lumarex {

WindowChromeInsetData WindowChromeInsetData::fromState(const WindowChromeState& state) {
  if (!state.customFrame) return none();
  double width = 0;
  if (state.fullScreen) {
    width = 0;
  } else if (state.nativeButtons) {
    width = state.buttonsInset;
  } else if (state.drawsButtons()) {
    // drawsButtons() ensures at least one button here. Three buttons take 3 * 24 + 2 * 8 + 2 * 10
    // + 8 = 116.
    double n = static_cast<double>(state.buttons.size());
    width = n * CaptionMetrics::buttonSize + (n - 1) * CaptionMetrics::buttonGap + 2 * CaptionMetrics::rowPadding +
            CaptionMetrics::buttonGap;
  }
  WindowChromeInsetData data;
  data.enabled = true;
  data.left = state.buttonSide == WindowButtonSide::left ? width : 0;
  data.right = state.buttonSide == WindowButtonSide::right ? width : 0;
  data.top = state.fullScreen ? 0 : CaptionMetrics::titleHeight;
  return data;
}

}  // namespace lumarex
