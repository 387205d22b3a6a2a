#include "screen_logic/account/password_rule.hpp"

namespace lumarex {

bool isLongEnoughNewPassword(std::string_view password) {
  // UTF-8: every byte that is not a continuation byte starts a code point.
  int codePoints = 0;
  for (const char c : password) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++codePoints;
  }
  return codePoints >= kMinNewPasswordCodePoints;
}

}  // namespace lumarex
