#pragma once

// What a tap or a long press on a tile of a media listing does, given the
// listing's mode and the actions its host handed in.
namespace lumarex::ui {

enum class TileGesture { tap, longPress };

enum class TileAction { none, open, showMenu, toggleSelection };

// Outside selection mode a tap opens and a long press shows the item's menu
// when the host gave one; in selection mode a tap toggles the selection when
// the host gave a toggle and a long press does nothing.
TileAction tileActionFor(TileGesture gesture, bool selectionMode, bool hasLongPress, bool hasToggle);

}  // namespace lumarex::ui
