#pragma once

namespace lumarex::ui {

namespace album_header_class {
inline constexpr const char* actionButton = "lumarex-album-header-action";
inline constexpr const char* menu = "lumarex-album-menu";
inline constexpr const char* menuRow = "lumarex-album-menu-row";
inline constexpr const char* menuTitle = "lumarex-album-menu-title";
inline constexpr const char* summary = "lumarex-album-summary";
inline constexpr const char* title = "lumarex-album-title";
}  // namespace album_header_class

// The album headers' and menus' rules, installed once per screen.
void ensureAlbumHeaderStyles();

}  // namespace lumarex::ui
