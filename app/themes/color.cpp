/*
 * Does the colour arithmetic behind the themes: opacity, mixing, compositing, text output and
 * conversion through HSL. Channels are computed as doubles and go through clampChannel before
 * being packed, because Color::fromArgb masks to eight bits and would turn 256 into 0. toHsl drops
 * alpha, so fromHsl takes it separately.
 */
#include "themes/color.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "themes/css_number.hpp"

namespace lumarex {

namespace {

// Halves round away from zero: an opacity of 0.5 gives 127.5 and so alpha 128.
int clampChannel(double value) {
  return static_cast<int>(std::clamp(std::lround(value), 0L, 255L));
}

// The longest int, "-2147483648", takes 11 characters, so the conversion cannot fail here.
std::string decimal(int value) {
  char buffer[16];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  return std::string(buffer, end);
}

}  // namespace

Color Color::withOpacity(double value) const {
  return withAlpha(clampChannel(255.0 * std::clamp(value, 0.0, 1.0)));
}

// Channels are mixed without weighting by alpha: halfway from 0x00000000 to 0xFFFFFFFF is
// 0x80808080.
Color lerpColor(Color a, Color b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](int x, int y) { return clampChannel(x + (y - x) * t); };
  return Color::fromArgb(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()),
                         mix(a.blue(), b.blue()));
}

Color alphaBlend(Color foreground, Color background) {
  const double fa = foreground.opacity();
  if (fa >= 1.0) return foreground;
  if (fa <= 0.0) return background;
  const double ba = background.opacity();
  const double outA = fa + ba * (1.0 - fa);
  if (outA <= 0.0) return Color(0);
  // Dividing by outA undoes the alpha weighting of the sum. Black at alpha 0x80 over opaque white
  // gives 255 * 127/255 = 127, so 0xFF7F7F7F.
  auto channel = [&](int f, int b) { return clampChannel((f * fa + b * ba * (1.0 - fa)) / outA); };
  return Color::fromArgb(clampChannel(outA * 255.0), channel(foreground.red(), background.red()),
                         channel(foreground.green(), background.green()),
                         channel(foreground.blue(), background.blue()));
}

std::string cssColor(Color color) {
  if (color.alpha() == 0xFF) {
    static const char* digits = "0123456789abcdef";
    std::string text = "#";
    // Starting at bit 20 skips the alpha byte and leaves six digits.
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(color.argb >> shift) & 0xF];
    return text;
  }
  return "rgba(" + decimal(color.red()) + "," + decimal(color.green()) + "," + decimal(color.blue()) + "," +
         cssNumber(color.opacity()) + ")";
}

std::string hexColor(Color color) {
  static const char* digits = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(color.argb >> shift) & 0xF];
  return text;
}

Hsl toHsl(Color color) {
  const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  const double chroma = high - low;
  Hsl out;
  out.lightness = (high + low) / 2.0;
  // A grey has no hue, and going on would divide by a zero chroma; hue and saturation stay 0.
  if (chroma <= 0.0) return out;
  out.saturation = chroma / (1.0 - std::abs(2.0 * out.lightness - 1.0));
  double hue;
  if (high == r)
    hue = std::fmod((g - b) / chroma, 6.0);
  else if (high == g)
    hue = (b - r) / chroma + 2.0;
  else
    hue = (r - g) / chroma + 4.0;
  hue *= 60.0;
  // Reds with more blue than green come out negative: 0xFFFF0080 gives about -30, stored as 330.
  if (hue < 0) hue += 360.0;
  out.hue = hue;
  out.saturation = std::clamp(out.saturation, 0.0, 1.0);
  return out;
}

Color fromHsl(const Hsl& hsl, int alpha) {
  const double l = std::clamp(hsl.lightness, 0.0, 1.0);
  const double s = std::clamp(hsl.saturation, 0.0, 1.0);
  // fmod keeps the sign, hence the added turn: -30 becomes 330 and 400 becomes 40.
  const double hue = std::fmod(std::fmod(hsl.hue, 360.0) + 360.0, 360.0);
  const double chroma = (1.0 - std::abs(2.0 * l - 1.0)) * s;
  const double x = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
  const double m = l - chroma / 2.0;
  double r = 0, g = 0, b = 0;
  if (hue < 60) {
    r = chroma, g = x;
  } else if (hue < 120) {
    r = x, g = chroma;
  } else if (hue < 180) {
    g = chroma, b = x;
  } else if (hue < 240) {
    g = x, b = chroma;
  } else if (hue < 300) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  return Color::fromArgb(alpha, clampChannel((r + m) * 255.0), clampChannel((g + m) * 255.0),
                         clampChannel((b + m) * 255.0));
}

}  // namespace lumarex
