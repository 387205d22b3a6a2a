#include "l10n/markup_escape.hpp"

#include <glib.h>

#include "engine/glib_handles.hpp"

namespace lumarex {

std::string escapeMarkup(std::string_view text) {
  // g_markup_escape_text reads UTF-8 and would misread broken sequences.
  glib::Chars valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  glib::Chars escaped(g_markup_escape_text(valid.get(), -1));
  return glib::text(escaped);
}

}  // namespace lumarex
