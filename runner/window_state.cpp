// The window-state file: size, position (X11 only) and maximized state,
// restored at the first activation and saved after changes settle.
#include <errno.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/application_state.hpp"
#include "runner/my_application.hpp"
#include "runner/own_file.hpp"
#include "runner/window_geometry.hpp"
#include "runner/window_state_file.hpp"

namespace glib = lumarex::glib;
using lumarex::runner::ApplicationState;

namespace {

constexpr const char* kWindowStateGroup = "Window";
constexpr guint kSaveDelayMs = 500;

using lumarex::runner::Area;

// Wayland neither tells a client its window's global position nor lets it set one, so there only
// the size is stored.
bool window_state_positions_supported(const ApplicationState& state) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(state.window)));
#else
  (void)state;
  return false;
#endif
}

// The primary monitor goes first, because fitToWorkAreas falls back to areas[0], and the loop
// skips it so that it is not listed twice. Without a primary the order is GDK's own.
std::vector<Area> work_areas(GdkDisplay* display) {
  std::vector<Area> areas;
  auto add = [&](GdkMonitor* monitor) {
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  };
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary) add(primary);
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor || monitor == primary) continue;
    add(monitor);
  }
  return areas;
}

gboolean window_state_save_timeout_cb(gpointer data) {
  auto* self = MY_APPLICATION(data);
  if (!self->state) return G_SOURCE_REMOVE;
  // This source ends with the return below, so its id is let go before window_state_save_now
  // resets the handle, which would otherwise try to remove it.
  self->state->geometry.saveSource.forget();
  window_state_save_now(self);
  return G_SOURCE_REMOVE;
}

void window_state_arm_timer(MyApplication* self) {
  ApplicationState* state = self->state;
  if (!state || state->windowGone) return;
  // Replaces the pending timer, so a resize that sends many events in a row leads to one save, 500
  // ms after the last of them.
  state->geometry.saveSource.reset(g_timeout_add(kSaveDelayMs, window_state_save_timeout_cb, self));
}

// Records the size and position of the normal window only. While it is unmapped, minimized or
// filling the screen, the earlier values stay, as those are what it should return to.
void window_state_capture(ApplicationState& state) {
  if (!state.window || state.windowGone) return;
  auto& geometry = state.geometry;
  GtkWidget* widget = GTK_WIDGET(state.window);
  if (!gtk_widget_get_mapped(widget)) return;
  // leavingFilled bridges the time between the state event and the configure event with the normal
  // size. Without it, a save just after leaving a 1920x1080 maximized state could record 1920x1080
  // as the normal size.
  if (geometry.maximized || geometry.fullscreen || geometry.tiled || geometry.leavingFilled) return;
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED)) return;
  int width = 0;
  int height = 0;
  // Gives the size in the terms gtk_window_set_default_size takes, so storing and restoring does
  // not make the window grow by its decorations.
  gtk_window_get_size(state.window, &width, &height);
  if (width > 0 && height > 0) {
    geometry.width = width;
    geometry.height = height;
  }
  if (window_state_positions_supported(state)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(state.window, &x, &y);
    geometry.x = x;
    geometry.y = y;
    geometry.hasPosition = true;
  }
}

void window_state_write(lumarex::runner::WindowGeometryState& geometry) {
  glib::KeyFile file(g_key_file_new());
  g_key_file_set_integer(file.get(), kWindowStateGroup, "Version", 1);
  g_key_file_set_integer(file.get(), kWindowStateGroup, "Width", geometry.width);
  g_key_file_set_integer(file.get(), kWindowStateGroup, "Height", geometry.height);
  if (geometry.hasPosition) {
    g_key_file_set_integer(file.get(), kWindowStateGroup, "X", geometry.x);
    g_key_file_set_integer(file.get(), kWindowStateGroup, "Y", geometry.y);
  }
  g_key_file_set_boolean(file.get(), kWindowStateGroup, "Maximized", geometry.maximized);
  glib::Chars text(g_key_file_to_data(file.get(), nullptr, nullptr));
  if (!text) return;
  // Skips the write when the file would get the text last read or written. That text is updated
  // only after a successful write, so a failed save is tried again next time.
  if (geometry.lastStateText && strcmp(text.get(), geometry.lastStateText.get()) == 0) return;
  glib::Chars path = window_state_path();
  glib::Chars folder(g_path_get_dirname(path.get()));
  // The mode applies to folders made here; existing ones keep theirs.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    g_warning("Could not save the window state to %s: %s", path.get(), g_strerror(errno));
    return;
  }
  glib::Error error;
  // Like every file of the app's own: for the user's eyes only.
  constexpr int kOwnFileMode = 0600;
  // The consistent mode replaces the file as a whole, so an interrupted save leaves the old
  // contents or the new, not a mixture. The length -1 means the text ends at its NUL.
  if (g_file_set_contents_full(path.get(), text.get(), -1, G_FILE_SET_CONTENTS_CONSISTENT, kOwnFileMode, error.out())) {
    geometry.lastStateText = std::move(text);
  } else {
    g_warning("Could not save the window state to %s: %s", path.get(), error ? error->message : g_strerror(errno));
  }
}

}  // namespace

glib::Chars window_state_path() {
  const char* state = g_getenv("XDG_STATE_HOME");
  // A relative value is ignored, as if it were unset. With the variable unset and the home folder
  // /home/me, the path is /home/me/.local/state/app.lumarex.linux/window-state.ini.
  glib::Chars folder((state && g_path_is_absolute(state))
                         ? g_strdup(state)
                         : g_build_filename(g_get_home_dir(), ".local", "state", nullptr));
  return glib::Chars(g_build_filename(folder.get(), "app.lumarex.linux", "window-state.ini", nullptr));
}

// Only fills state.geometry; activation applies it to the window afterwards. The window must exist
// already, as its display decides the work areas and whether positions count.
void window_state_restore(MyApplication* self) {
  ApplicationState& state = *self->state;
  using lumarex::runner::OwnFileStatus;
  glib::Chars path = window_state_path();
  // Read without following a link and without waiting on a FIFO: the runner
  // must reach its window whatever lies at this path. Anything but a usable
  // file leaves the defaults, and the next save replaces it.
  const auto file = lumarex::runner::read_own_file(path.get(), lumarex::runner::kWindowStateMaxBytes);
  std::optional<lumarex::runner::WindowStateRecord> record;
  if (file.status == OwnFileStatus::read) record = lumarex::runner::parse_window_state(file.bytes);
  if (file.status == OwnFileStatus::unreadable) {
    g_warning("Ignoring the window state in %s: %s; using the default size", path.get(), g_strerror(file.error));
  } else if (file.status != OwnFileStatus::read && file.status != OwnFileStatus::missing) {
    g_warning("Ignoring the window state in %s: %s; using the default size", path.get(),
              lumarex::runner::own_file_status_text(file.status));
  } else if (file.status == OwnFileStatus::read && !record) {
    g_warning("Ignoring the window state in %s: not a window state of this version; using the default size",
              path.get());
  }
  if (!record) return;
  // Kept for the comparison in window_state_write, so a run that changes nothing need not write
  // the file again.
  state.geometry.lastStateText.reset(g_strndup(file.bytes.data(), file.bytes.size()));

  const bool hasPosition = record->position && window_state_positions_supported(state);
  lumarex::runner::SavedGeometry saved{record->width, record->height, std::nullopt};
  if (hasPosition) saved.position = record->position;
  auto fitted = lumarex::runner::fitToWorkAreas(saved, work_areas(gtk_widget_get_display(GTK_WIDGET(state.window))));
  // With no work area or a size out of range the record is dropped whole, its maximized flag
  // included.
  if (!fitted) return;
  auto& geometry = state.geometry;
  if (fitted->hasPosition) {
    geometry.x = fitted->x;
    geometry.y = fitted->y;
  }
  geometry.width = fitted->width;
  geometry.height = fitted->height;
  geometry.hasPosition = hasPosition;
  geometry.maximized = record->maximized;
}

// The timer, closing, destruction and shutdown all save through here. The pending timer is dropped
// first, as this save covers it; when the capture declines, the last known geometry is what gets
// written.
void window_state_save_now(MyApplication* self) {
  ApplicationState* state = self->state;
  if (!state) return;
  state->geometry.saveSource.reset();
  window_state_capture(*state);
  window_state_write(state->geometry);
}

gboolean window_configure_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = MY_APPLICATION(data);
  // A configure event brings the window's new size, so capturing may start again.
  if (self->state) self->state->geometry.leavingFilled = false;
  window_state_arm_timer(self);
  return FALSE;
}

gboolean window_state_event_cb(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = MY_APPLICATION(data);
  GdkWindowState shown = event->new_window_state;
  // A window being withdrawn is on its way out, and its flags must not overwrite the state it had
  // while shown.
  if ((shown & GDK_WINDOW_STATE_WITHDRAWN) || !self->state) return FALSE;
  auto& geometry = self->state->geometry;
  const bool wasFilled = geometry.maximized || geometry.fullscreen || geometry.tiled;
  geometry.fullscreen = (shown & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  geometry.tiled = (shown & GDK_WINDOW_STATE_TILED) != 0;
  // Left alone during full screen, so a window that was maximized before going full screen is
  // still saved as maximized.
  if (!geometry.fullscreen) geometry.maximized = (shown & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool filled = geometry.maximized || geometry.fullscreen || geometry.tiled;
  // Maximized to normal sets this; maximized to full screen does not, since the window still fills
  // the screen.
  geometry.leavingFilled = wasFilled && !filled;
  window_state_arm_timer(self);
  // The save waits for the timer, but the app learns of the new state at once.
  window_chrome_send_state(self);
  return FALSE;
}

gboolean window_delete_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
  window_state_save_now(MY_APPLICATION(data));
  // FALSE lets GTK go on and destroy the window.
  return FALSE;
}

void window_destroy_cb(GtkWidget*, gpointer data) {
  auto* self = MY_APPLICATION(data);
  // Saves before windowGone is set, as that flag stops any capture. If the window is already
  // unmapped, the last known geometry is written.
  window_state_save_now(self);
  if (!self->state) return;
  // From here on the window pointer is stale, and this flag is what keeps later callbacks and
  // channel calls off it.
  self->state->windowGone = true;
  self->state->chrome.forgetPress();
}
