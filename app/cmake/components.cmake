# Shared desktop components: the dropdown, the scroll, dismiss and back
# behaviours and the small kit every screen builds on.
target_sources(lumarex_ui PRIVATE
  ui/components/header_metrics.cpp
  ui/components/menu_placement.cpp
  ui/components/pull_down.cpp
  ui/components/type_ahead.cpp
)
