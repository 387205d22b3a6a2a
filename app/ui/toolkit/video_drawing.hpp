#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarex::ui {

// How a video page may draw its frames: with OpenGL when a GL context can
// be made (in memory otherwise, and after any GL failure), or in memory only.
enum class VideoDrawing { openGlWhenPossible, softwareOnly };

// Whether `glRenderer` (GL_RENDERER) names one of Mesa's software
// rasterisers. Under them GTK 3 repaints the whole window after each GL
// frame and shows a few frames a second: drawing in memory does better.
bool isSoftwareRasteriser(std::string_view glRenderer);

// The drawing for a display whose GL renderer is `glRenderer`, or that
// cannot make a GL context at all (nullopt).
VideoDrawing videoDrawingFor(const std::optional<std::string>& glRenderer);

// GL_RENDERER of a context made on the default display, or nullopt when
// none can be made. Needs GTK initialised; made and dropped here.
std::optional<std::string> probeGlRenderer();

}  // namespace lumarex::ui
