#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"
#include "themes/app_theme_variant.hpp"

namespace lumarex {

// One entry of a settings dropdown: the value it stands for and its label.
template <typename T>
struct SettingsChoice {
  T value;
  std::string label;
  bool operator==(const SettingsChoice&) const = default;
};

// What choosing `chosen` in a row showing `shown` writes: nothing when it is
// the shown value (the per-device setters of the store rewrite the whole
// class even then), else the setter's write.
template <typename T, typename Write>
std::optional<Task<void>> writeForChoice(const T& shown, const T& chosen, Write&& write) {
  if (chosen == shown) return std::nullopt;
  return write(chosen);
}

// None (the device language) first, then the six languages by their own
// names, which read the same in every language.
std::vector<SettingsChoice<std::optional<std::string>>> languageChoices(const AppLocalizations& texts);
// The label of a stored code: a code the app does not know reads as English.
std::string languageLabel(const AppLocalizations& texts, const std::optional<std::string>& code);
std::vector<SettingsChoice<AppThemeVariant>> themeChoices(const AppLocalizations& texts);

struct BackgroundChoice {
  MediaViewerBackground value;
  std::string label;
  // Opaque ARGB, shown as a swatch beside the label.
  std::uint32_t swatch;
  bool operator==(const BackgroundChoice&) const = default;
};
std::vector<BackgroundChoice> mediaViewerBackgroundChoices(const AppLocalizations& texts);

}  // namespace lumarex
