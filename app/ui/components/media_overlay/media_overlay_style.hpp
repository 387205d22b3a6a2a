#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <string_view>

#include "defines/themes/color.hpp"

namespace lumarex::ui {

// The pink of a favourite's heart.
inline constexpr Color kFavoriteHeartColor{0xFFFF6B8A};
// The corner menu's delete entry, readable on its dark glass.
inline constexpr Color kCornerMenuDangerColor{0xFFFF8A80};

// Installs the chrome's style sheet on the screen (once).
void ensureMediaOverlayStyles();

// An icon of the chrome: `icon` is a theme icon name, or "heart-filled" /
// "heart-outline" for the favourite heart, which the icon theme lacks.
// `color` tints the heart; theme icons take their colour from the style.
std::unique_ptr<Gtk::Widget> makeOverlayIcon(std::string_view icon, int size, Color color = Color(0xFFFFFFFF));

}  // namespace lumarex::ui
