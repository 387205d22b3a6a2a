/*
 * Answers with the text that the macro LUMAREX_VERSION expands to.
 */
#include "core/app_version.hpp"

namespace lumarex {

std::string_view appVersion() {
  return LUMAREX_VERSION;
}

}  // namespace lumarex
