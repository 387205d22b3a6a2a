#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "core/generation.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// What a utility screen shows when its list could not be read: a
// broken-image icon, "This album could not be opened", optionally the line
// that Lumarex could not read the media, and Retry. It puts the header back
// to its unscrolled look. Its widgets are named `name`, `name`-title,
// `name`-text and `name`-retry. Retry runs in the next idle step, as it
// replaces the block itself; not once the block has gone.
class UtilityLoadFailedBlock : public Gtk::Box {
 public:
  UtilityLoadFailedBlock(LocaleScope& scope, const std::string& name, bool withDescription,
                         std::function<void()> onRetry, double topInset);

 private:
  LifeGuard life_;
};

}  // namespace lumarex::ui
