#pragma once

#include <gtkmm/widget.h>

#include "core/task.hpp"

namespace lumarex::ui {

// Resumes on the main loop once `widget`'s window has painted its next frame
// (a frame is requested). A widget that is not mapped paints no frame: then,
// and when it is unmapped while waiting, the wait ends at the next idle step
// instead, so that work queued "after the frame" never waits for a window
// the user hid. A coroutine destroyed while waiting is never resumed.
Task<void> afterFrame(Gtk::Widget& widget);

}  // namespace lumarex::ui
