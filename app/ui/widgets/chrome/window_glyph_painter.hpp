#pragma once

#include <cairomm/context.h>

#include "themes/color.hpp"

namespace lumarex::ui {

enum class WindowGlyph { close, minimize, maximize, restore };

// Strokes one caption glyph into the box (0, 0)..(width, height) of `cr`'s
// user space: anti-aliased, flat line ends, no fill.
struct WindowGlyphPainter {
  WindowGlyph glyph = WindowGlyph::close;
  Color color;
  double strokeWidth = 1.4;

  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;
  // Whether a painter with these fields draws something else.
  bool shouldRepaint(const WindowGlyphPainter& previous) const {
    return glyph != previous.glyph || color != previous.color || strokeWidth != previous.strokeWidth;
  }
};

}  // namespace lumarex::ui
