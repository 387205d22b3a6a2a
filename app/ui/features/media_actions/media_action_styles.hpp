#pragma once

namespace lumarex::ui {

// The look of the item actions' dialogs (sheet rows, info rows, the metadata
// box, chips, the export progress bar), installed once per screen.
void ensureMediaActionStyles();

}  // namespace lumarex::ui
