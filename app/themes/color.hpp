#pragma once

#include <cstdint>
#include <string>

namespace lumarex {

// A colour as 0xAARRGGBB, the notation of the palettes.
struct Color {
  std::uint32_t argb = 0;

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t value) : argb(value) {}

  constexpr int alpha() const { return static_cast<int>((argb >> 24) & 0xFF); }
  constexpr int red() const { return static_cast<int>((argb >> 16) & 0xFF); }
  constexpr int green() const { return static_cast<int>((argb >> 8) & 0xFF); }
  constexpr int blue() const { return static_cast<int>(argb & 0xFF); }
  constexpr double opacity() const { return alpha() / 255.0; }

  static constexpr Color fromArgb(int a, int r, int g, int b) {
    return Color((static_cast<std::uint32_t>(a & 0xFF) << 24) | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
                 (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF));
  }

  constexpr Color withAlpha(int a) const { return fromArgb(a, red(), green(), blue()); }
  // The same colour with its opacity set to `opacity` (0..1), alpha rounded.
  Color withOpacity(double opacity) const;

  friend constexpr bool operator==(Color a, Color b) { return a.argb == b.argb; }
};

// Channel-wise interpolation, t clamped to 0..1.
Color lerpColor(Color a, Color b, double t);

// `foreground` composited over `background` (source-over).
Color alphaBlend(Color foreground, Color background);

// "#RRGGBB" for opaque colours, "rgba(r,g,b,a)" otherwise; locale-independent.
std::string cssColor(Color color);

// "0xAARRGGBB", for messages and test output.
std::string hexColor(Color color);

// Hue (degrees), saturation and lightness (0..1) of a colour, and back.
struct Hsl {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};
Hsl toHsl(Color color);
Color fromHsl(const Hsl& hsl, int alpha = 0xFF);

}  // namespace lumarex
