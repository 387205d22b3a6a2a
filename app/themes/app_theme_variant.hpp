#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "themes/brightness.hpp"

namespace lumarex {

enum class AppThemeVariant { system, light, dark, midnight, cream, darker, black, highContrast };

inline constexpr std::array<AppThemeVariant, 8> kAppThemeVariants = {
    AppThemeVariant::system, AppThemeVariant::light,  AppThemeVariant::dark,  AppThemeVariant::midnight,
    AppThemeVariant::cream,  AppThemeVariant::darker, AppThemeVariant::black, AppThemeVariant::highContrast};

// The value's name as written in code ("highContrast"), and back.
std::string_view appThemeVariantName(AppThemeVariant variant);
std::optional<AppThemeVariant> appThemeVariantFromName(std::string_view name);

// The palette a choice stands for: "system" is light, or midnight when the
// platform is dark; never the dark palette.
AppThemeVariant resolveThemeVariant(AppThemeVariant variant, Brightness platformBrightness);

}  // namespace lumarex
