#pragma once

#include "core/generation.hpp"

namespace lumarex::ui {

class LocaleScope;

// Once per process, in an idle moment after this call: lays out and draws a
// throwaway copy of the viewer's chrome (top bar, action bar, corner menu
// button, navigation buttons) off screen, so that its icons are found and
// rendered, its fonts loaded, its glyphs rasterised and its dates formatted
// before a viewer first opens. The viewer's first frames then draw from those
// caches. Nothing runs once `alive` has expired.
void warmMediaViewerChrome(LocaleScope& scope, LifeToken alive);

// Whether the off-screen draw has run.
bool mediaViewerChromeWarm();

}  // namespace lumarex::ui
