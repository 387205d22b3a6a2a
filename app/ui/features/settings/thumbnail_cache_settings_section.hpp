#pragma once

#include <gtkmm/box.h>

#include <functional>

#include "screen_logic/settings/thumbnail_cache_section_state.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// The image cache group: the cached quality and the storage used with its
// Clear button, drawn from `state`, which outlives the view (the status is
// read once, not at every build). `onClear` starts a clear.
class ThumbnailCacheSettingsSection : public Gtk::Box {
 public:
  ThumbnailCacheSettingsSection(SettingsProvider& settings, LocaleScope& scope, const ThumbnailCacheSectionState& state,
                                std::function<void()> onClear);
};

}  // namespace lumarex::ui
