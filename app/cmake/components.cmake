# Shared desktop components: the dropdown, the scroll, dismiss and back
# behaviours and the small kit every screen builds on.
target_sources(lumarex_ui PRIVATE
  ui/components/header_metrics.cpp
  ui/components/menu_placement.cpp
  ui/components/pull_down.cpp
  ui/components/type_ahead.cpp
)
target_sources(lumarex_ui PRIVATE
  ui/components/app_logo.cpp
  ui/components/app_popup_menu_item.cpp
  ui/components/app_text_field.cpp
  ui/components/app_version_label.cpp
  ui/components/base_dialog.cpp
  ui/components/catalogue.cpp
  ui/components/desktop_theme_scope.cpp
  ui/components/dialog_action_row.cpp
  ui/components/glass_panel.cpp
  ui/components/top_bar_glass.cpp
  ui/components/window_aware_app_bar.cpp
  ui/components/base_button.cpp
  ui/components/base_dropdown.cpp
  ui/components/component_styles.cpp
  ui/components/pointer_back_listener.cpp
  ui/components/pull_down_to_close.cpp
  ui/components/scrolled_under.cpp
  ui/components/selectable_option_card.cpp
)
