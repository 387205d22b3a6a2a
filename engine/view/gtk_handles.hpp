#pragma once

// Owning handles for the GDK/GTK kinds that are not GObjects, for the runner
// and app/ui only. GObject-derived widgets and providers use glib::Object.

#include <gtk/gtk.h>

#include "engine/glib_handles.hpp"

namespace lumarex::gdk {

// A copied event (gdk_event_copy), freed with gdk_event_free.
using Event = glib::Owned<GdkEvent, gdk_event_free>;

}  // namespace lumarex::gdk
