/*
 * Finds the text catalogue through the navigator's locale scope at each call, and falls back to
 * English when none is mounted.
 */
#include "ui/features/media_actions/media_action_context.hpp"

#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

const AppLocalizations& MediaActionContext::texts() const {
  if (Navigator* navigator = key.navigator()) return catalogueOf(navigator->root().localeScope());
  return lookupAppLocalizations(Language::en);
}

}  // namespace lumarex::ui
