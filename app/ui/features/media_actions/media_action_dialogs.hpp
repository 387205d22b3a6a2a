#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// A text of the catalogue, read again whenever the language changes.
using CatalogueText = std::function<std::string(const AppLocalizations&)>;

// A question with two buttons in the app's dialog frame: answers true for the
// confirm button, false for the cancel button and none when dismissed or when
// no navigator is mounted. Widgets are named `name`, `name`-body, `name`-cancel
// and `name`-confirm.
Task<std::optional<bool>> askWithDialog(NavigatorKey key, CatalogueText title, CatalogueText body, CatalogueText cancel,
                                        CatalogueText confirm, BaseButtonTone cancelTone, BaseButtonTone confirmTone,
                                        std::string name);

}  // namespace lumarex::ui
