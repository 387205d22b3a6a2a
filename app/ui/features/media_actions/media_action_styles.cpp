/*
 * Holds the style sheet of the item actions' dialogs, in which the danger rule names label and
 * image because the entry rule colours those two directly and a colour set on the button alone
 * would not reach them.
 */
#include "ui/features/media_actions/media_action_styles.hpp"

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// Every colour is one the theme defines.
constexpr const char* kSheet = R"css(
button.media-action-entry {
  min-height: 28px; padding: 4px 8px; border: none; border-radius: 4px;
  background-image: none; background-color: transparent; box-shadow: none; color: @lumarex_on_surface;
}
button.media-action-entry label, button.media-action-entry image { color: @lumarex_on_surface; font-weight: 400; }
button.media-action-entry:hover { background-image: image(alpha(@lumarex_on_surface, 0.08)); }
button.media-action-entry.media-action-danger label,
button.media-action-entry.media-action-danger image { color: @lumarex_error; }

.media-info-label { font-weight: 700; color: mix(@lumarex_on_surface, @lumarex_muted, 0.5); }
.media-info-section-title { font-weight: 700; }
.media-info-metadata {
  background-color: alpha(@lumarex_surface_highest, 0.42);
  border: 1px solid @lumarex_divider; border-radius: 4px;
}

.media-tag-chip {
  border: 1px solid @lumarex_outline; border-radius: 8px; padding: 0 2px 0 8px;
}

progressbar.export-progress trough, progressbar.export-progress progress {
  min-height: 6px; border-radius: 3px;
}
)css";

}  // namespace

void ensureMediaActionStyles() {
  // The flag takes the result of addScreenStyleSheet, so a call that answers false leaves it unset
  // and the next dialog tries again. After a true, later calls do nothing.
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

}  // namespace lumarex::ui
