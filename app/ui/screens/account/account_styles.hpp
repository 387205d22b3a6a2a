#pragma once

namespace lumarex::ui {

// Style classes of the account screen's pieces.
namespace account_class {
inline constexpr const char* panel = "lumarex-account-panel";
inline constexpr const char* padded = "lumarex-account-padded";
inline constexpr const char* badge = "lumarex-account-badge";
inline constexpr const char* tile = "lumarex-account-tile";
inline constexpr const char* tileTitle = "lumarex-account-tile-title";
inline constexpr const char* destructive = "lumarex-account-destructive";
inline constexpr const char* nearlyFull = "lumarex-account-nearly-full";
inline constexpr const char* full = "lumarex-account-full";
inline constexpr const char* divider = "lumarex-account-divider";
}  // namespace account_class

// Installs the account screen's style sheet on the default screen (once).
// It names only the theme's colours, so a theme switch restyles in place.
void ensureAccountStyles();

}  // namespace lumarex::ui
