/*
 * Picks the action for a gesture from the listing's mode and the callbacks present, reading and
 * changing no other state.
 */
#include "ui/features/tile_grid/tile_gestures.hpp"

namespace lumarex::ui {

TileAction tileActionFor(TileGesture gesture, bool selectionMode, bool hasLongPress, bool hasToggle) {
  if (selectionMode) {
    if (gesture == TileGesture::tap && hasToggle) return TileAction::toggleSelection;
    return TileAction::none;
  }
  if (gesture == TileGesture::tap) return TileAction::open;
  return hasLongPress ? TileAction::showMenu : TileAction::none;
}

}  // namespace lumarex::ui
