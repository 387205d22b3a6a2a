// The window-state file: size, position (X11 only) and maximized state,
// restored at the first activation and saved after changes settle.
#include <errno.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/my_application.hpp"
#include "runner/own_file.hpp"
#include "runner/window_geometry.hpp"
#include "runner/window_state_file.hpp"

namespace {

constexpr const char* kWindowStateGroup = "Window";
constexpr guint kSaveDelayMs = 500;

using lumarex::runner::Area;

bool window_state_positions_supported(MyApplication* self) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(self->window)));
#else
  (void)self;
  return false;
#endif
}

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
  self->save_source = 0;
  window_state_save_now(self);
  return G_SOURCE_REMOVE;
}

void window_state_arm_timer(MyApplication* self) {
  if (self->window_gone) return;
  if (self->save_source) g_source_remove(self->save_source);
  self->save_source = g_timeout_add(kSaveDelayMs, window_state_save_timeout_cb, self);
}

void window_state_capture(MyApplication* self) {
  if (!self->window || self->window_gone) return;
  GtkWidget* widget = GTK_WIDGET(self->window);
  if (!gtk_widget_get_mapped(widget)) return;
  if (self->maximized || self->fullscreen || self->tiled) return;
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED)) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(self->window, &width, &height);
  if (width > 0 && height > 0) {
    self->width = width;
    self->height = height;
  }
  if (window_state_positions_supported(self)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(self->window, &x, &y);
    self->x = x;
    self->y = y;
    self->has_position = TRUE;
  }
}

void window_state_write(MyApplication* self) {
  GKeyFile* file = g_key_file_new();
  g_key_file_set_integer(file, kWindowStateGroup, "Version", 1);
  g_key_file_set_integer(file, kWindowStateGroup, "Width", self->width);
  g_key_file_set_integer(file, kWindowStateGroup, "Height", self->height);
  if (self->has_position) {
    g_key_file_set_integer(file, kWindowStateGroup, "X", self->x);
    g_key_file_set_integer(file, kWindowStateGroup, "Y", self->y);
  }
  g_key_file_set_boolean(file, kWindowStateGroup, "Maximized", self->maximized);
  gchar* text = g_key_file_to_data(file, nullptr, nullptr);
  g_key_file_unref(file);
  if (!text) return;
  if (self->last_state_text && strcmp(text, self->last_state_text) == 0) {
    g_free(text);
    return;
  }
  gchar* path = window_state_path();
  gchar* folder = g_path_get_dirname(path);
  if (g_mkdir_with_parents(folder, 0700) != 0) {
    g_warning("Could not save the window state to %s: %s", path, g_strerror(errno));
  } else {
    GError* error = nullptr;
    if (g_file_set_contents(path, text, -1, &error)) {
      g_free(self->last_state_text);
      self->last_state_text = text;
      text = nullptr;
    } else {
      g_warning("Could not save the window state to %s: %s", path, error ? error->message : g_strerror(errno));
      g_clear_error(&error);
    }
  }
  g_free(folder);
  g_free(path);
  g_free(text);
}

}  // namespace

char* window_state_path(void) {
  const char* state = g_getenv("XDG_STATE_HOME");
  gchar* folder = (state && g_path_is_absolute(state)) ? g_strdup(state)
                                                       : g_build_filename(g_get_home_dir(), ".local", "state", nullptr);
  char* path = g_build_filename(folder, "app.lumarex.linux", "window-state.ini", nullptr);
  g_free(folder);
  return path;
}

void window_state_restore(MyApplication* self) {
  using lumarex::runner::OwnFileStatus;
  gchar* path = window_state_path();
  // Read without following a link and without waiting on a FIFO: the runner
  // must reach its window whatever lies at this path. Anything but a usable
  // file leaves the defaults, and the next save replaces it.
  const auto file = lumarex::runner::read_own_file(path, lumarex::runner::kWindowStateMaxBytes);
  std::optional<lumarex::runner::WindowStateRecord> record;
  if (file.status == OwnFileStatus::read) record = lumarex::runner::parse_window_state(file.bytes);
  if (file.status == OwnFileStatus::unreadable) {
    g_warning("Ignoring the window state in %s: %s; using the default size", path, g_strerror(file.error));
  } else if (file.status != OwnFileStatus::read && file.status != OwnFileStatus::missing) {
    g_warning("Ignoring the window state in %s: %s; using the default size", path,
              lumarex::runner::own_file_status_text(file.status));
  } else if (file.status == OwnFileStatus::read && !record) {
    g_warning("Ignoring the window state in %s: not a window state of this version; using the default size", path);
  }
  g_free(path);
  if (!record) return;
  g_free(self->last_state_text);
  self->last_state_text = g_strndup(file.bytes.data(), file.bytes.size());

  const bool hasPosition = record->position && window_state_positions_supported(self);
  lumarex::runner::SavedGeometry saved{record->width, record->height, std::nullopt};
  if (hasPosition) saved.position = record->position;
  auto fitted = lumarex::runner::fitToWorkAreas(saved, work_areas(gtk_widget_get_display(GTK_WIDGET(self->window))));
  if (!fitted) return;
  if (fitted->hasPosition) {
    self->x = fitted->x;
    self->y = fitted->y;
  }
  self->width = fitted->width;
  self->height = fitted->height;
  self->has_position = hasPosition;
  self->maximized = record->maximized;
}

void window_state_save_now(MyApplication* self) {
  if (self->save_source) {
    g_source_remove(self->save_source);
    self->save_source = 0;
  }
  window_state_capture(self);
  window_state_write(self);
}

gboolean window_configure_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
  window_state_arm_timer(MY_APPLICATION(data));
  return FALSE;
}

gboolean window_state_event_cb(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = MY_APPLICATION(data);
  GdkWindowState state = event->new_window_state;
  if (state & GDK_WINDOW_STATE_WITHDRAWN) return FALSE;
  self->fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->tiled = (state & GDK_WINDOW_STATE_TILED) != 0;
  if (!self->fullscreen) self->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window_state_arm_timer(self);
  window_chrome_send_state(self);
  return FALSE;
}

gboolean window_delete_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
  window_state_save_now(MY_APPLICATION(data));
  return FALSE;
}

void window_destroy_cb(GtkWidget*, gpointer data) {
  auto* self = MY_APPLICATION(data);
  window_state_save_now(self);
  self->window_gone = TRUE;
  window_chrome_forget_press(self);
}
