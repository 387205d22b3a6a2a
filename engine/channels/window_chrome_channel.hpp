#pragma once

// The names on the window-chrome channel, the same for the runner and the
// app: the frame state the runner reports and the window operations the
// app's own frame controls ask for.

namespace lumarex::engine::window_chrome_channel {

inline constexpr const char* kName = "app.lumarex/window_chrome";

// Called by the app. getState answers the state map; showSystemMenu answers
// whether the menu was shown; the others answer null.
inline constexpr const char* kGetState = "getState";
inline constexpr const char* kStartDrag = "startDrag";
inline constexpr const char* kTitleBarDoubleClick = "titleBarDoubleClick";
inline constexpr const char* kMinimize = "minimize";
inline constexpr const char* kToggleMaximize = "toggleMaximize";
inline constexpr const char* kClose = "close";
inline constexpr const char* kShowSystemMenu = "showSystemMenu";
inline constexpr const char* kSetAppearance = "setAppearance";

// Called by the runner with the new state map when it changed.
inline constexpr const char* kStateChanged = "stateChanged";

// Keys of the state map.
namespace state {
inline constexpr const char* kCustomFrame = "customFrame";
inline constexpr const char* kButtonSide = "buttonSide";  // kLeft, kRight or kNone
inline constexpr const char* kNativeButtons = "nativeButtons";
inline constexpr const char* kButtonsInset = "buttonsInset";
inline constexpr const char* kButtons = "buttons";  // of the button names below
inline constexpr const char* kFullScreen = "fullScreen";
inline constexpr const char* kMaximized = "maximized";
inline constexpr const char* kActive = "active";
inline constexpr const char* kTranslucencyAvailable = "translucencyAvailable";
}  // namespace state

// Values of the button side.
inline constexpr const char* kLeft = "left";
inline constexpr const char* kRight = "right";
inline constexpr const char* kNone = "none";

// Names of the caption buttons.
inline constexpr const char* kCloseButton = "close";
inline constexpr const char* kMinimizeButton = "minimize";
inline constexpr const char* kMaximizeButton = "maximize";

// Arguments of showSystemMenu: the pointer's screen position.
inline constexpr const char* kX = "x";
inline constexpr const char* kY = "y";

// Arguments of setAppearance.
inline constexpr const char* kBrightness = "brightness";
inline constexpr const char* kDark = "dark";
inline constexpr const char* kLight = "light";
inline constexpr const char* kTranslucent = "translucent";

}  // namespace lumarex::engine::window_chrome_channel
