/*
 * Picks the header's three gradient colours, either a fade or tinted glass.
 */
#include "screen_logic/utility/utility_header_fill.hpp"

namespace lumarex::utility {

std::vector<Color> utilityHeaderFill(const UtilityHeaderPalette& palette, const ChromeSurface& chrome, bool overImage,
                                     bool overContent) {
  if (overImage || overContent) {
    // A picture gets black even in a light theme; content without a picture follows the theme.
    const Color base = overImage || palette.dark ? Color(0xFF000000) : palette.surface;
    return {base.withOpacity(0.38), base.withOpacity(0.18), base.withOpacity(0.0)};
  }
  const bool dark = palette.dark;
  const Color surface = palette.surface.withOpacity(chrome.opaque ? 1.0 : (dark ? 0.54 : 0.74));
  // Scales the tint's opacity only: in a dark theme, a tint of 0.5 gives 0.14, 0.10 and 0.05.
  const double tint = chrome.tint;
  return {alphaBlend(palette.primary.withOpacity((dark ? 0.28 : 0.10) * tint), surface),
          alphaBlend(palette.primary.withOpacity((dark ? 0.20 : 0.07) * tint), surface),
          alphaBlend(palette.secondary.withOpacity((dark ? 0.10 : 0.04) * tint), surface)};
}

}  // namespace lumarex::utility
