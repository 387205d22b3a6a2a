#pragma once

#include "themes/brightness.hpp"
#include "themes/color.hpp"

namespace lumarex {

struct TextStyle {
  double size = 14;
  int weight = 400;
  Color color;

  TextStyle withWeight(int w) const { return {size, w, color}; }
  TextStyle withColor(Color c) const { return {size, weight, c}; }
  bool operator==(const TextStyle&) const = default;
};

// The fifteen text roles, largest first.
struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;

  bool operator==(const TextTheme&) const = default;
};

// The default roles before desktop sizing: the system font, regular weight for
// display, headline, body and large titles, medium weight for the smaller
// titles and the labels, all in `color`.
TextTheme defaultTextTheme(Color color);

}  // namespace lumarex
