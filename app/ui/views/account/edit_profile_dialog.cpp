/*
 * Completes at once with no value and leaves the services it is given untouched.
 */
#include "ui/views/account/edit_profile_dialog.hpp"

namespace lumarex::ui {

Task<std::optional<bool>> showEditProfileDialog(EditProfileServices services) {
  (void)services;
  co_return std::nullopt;
}

}  // namespace lumarex::ui
