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
  defines/themes/theme_lerp.cpp
)

target_sources(lumarex_ui PRIVATE
  ui/toolkit/animation.cpp
  ui/toolkit/app_root.cpp
  ui/toolkit/dialog_frame.cpp
  ui/toolkit/dialogs.cpp
  ui/toolkit/menu_layer.cpp
  ui/toolkit/navigator.cpp
  ui/toolkit/platform_brightness.cpp
  ui/toolkit/route.cpp
  ui/toolkit/safe_build.cpp
  ui/toolkit/snack_bar.cpp
  ui/toolkit/text_binding.cpp
  ui/toolkit/theme_host.cpp
)
