/*
 * Gets the UUID from GLib and returns it as a std::string.
 */
#include "core/random_uuid.hpp"

#include <glib.h>

#include "engine/glib_handles.hpp"

namespace lumarex {

std::string randomUuid() {
  return glib::text(glib::Chars(g_uuid_string_random()));
}

}  // namespace lumarex
