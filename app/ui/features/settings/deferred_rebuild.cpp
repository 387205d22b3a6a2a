/*
 * Queues one idle callback and clears the flag before rebuilding, so a rebuild may schedule the
 * next.
 */
#include "ui/features/settings/deferred_rebuild.hpp"

#include <glibmm/main.h>

namespace lumarex::ui {

void DeferredRebuild::schedule() {
  if (queued_) return;
  queued_ = true;
  Glib::signal_idle().connect_once([this, alive = life_.token()] {
    if (!alive) return;
    queued_ = false;
    rebuild_();
  });
}

}  // namespace lumarex::ui
