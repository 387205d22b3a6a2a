#include "l10n/markup_escape.hpp"

#include <glib.h>

namespace lumarex {

std::string escapeMarkup(std::string_view text) {
  // g_markup_escape_text reads UTF-8 and would misread broken sequences.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* escaped = g_markup_escape_text(valid, -1);
  std::string out(escaped);
  g_free(escaped);
  g_free(valid);
  return out;
}

}  // namespace lumarex
