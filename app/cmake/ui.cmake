# Theme data and style sheets (no display needed), then the UI toolkit layer.
target_sources(lumarex_core PRIVATE
  defines/themes/app_theme_variant.cpp
  defines/themes/color.cpp
  defines/themes/color_scheme.cpp
  defines/themes/css_number.cpp
  defines/themes/lumarex_theme.cpp
  defines/themes/text_theme.cpp
  defines/themes/theme_css.cpp
  defines/themes/theme_extensions.cpp
)
