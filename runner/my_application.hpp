/*
 * Declares the application type and the functions through which the runner's window-state,
 * window-chrome and media code call one another. They meet in MyApplication, whose state pointer
 * they share. Signal callbacks get the application back as an untyped pointer, so their signatures
 * must match what the signals pass.
 */
#pragma once

#include <gtk/gtk.h>

#include "engine/glib_handles.hpp"

namespace lumarex::runner {
// Only declared here: code that looks into the state includes application_state.hpp.
struct ApplicationState;
}  // namespace lumarex::runner

G_BEGIN_DECLS

#define MY_TYPE_APPLICATION (my_application_get_type())
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

struct _MyApplication {
  // GObject needs the parent first, since a pointer to this struct also serves as a GtkApplication
  // pointer.
  GtkApplication parent_instance;
  // From instance init until dispose.
  lumarex::runner::ApplicationState* state;
};

// The caller owns the returned reference; main puts it in a glib::Object.
MyApplication* my_application_new(void);

G_END_DECLS

// Window state file.
lumarex::glib::Chars window_state_path();
void window_state_restore(MyApplication* self);
void window_state_save_now(MyApplication* self);
gboolean window_configure_event_cb(GtkWidget* widget, GdkEvent* event, gpointer self);
gboolean window_state_event_cb(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
gboolean window_delete_event_cb(GtkWidget* widget, GdkEvent* event, gpointer self);
void window_destroy_cb(GtkWidget* widget, gpointer self);

// Window chrome channel.
void window_chrome_install(MyApplication* self);
void window_chrome_send_state(MyApplication* self);
gboolean window_chrome_event_hook(GSignalInvocationHint* hint, guint n_values, const GValue* values, gpointer self);
void window_chrome_layout_changed_cb(GObject* object, GParamSpec* pspec, gpointer self);
void window_chrome_active_changed_cb(GObject* object, GParamSpec* pspec, gpointer self);

// Wallpaper and external-media channels.
void media_channels_install(MyApplication* self);
void external_media_send_activated(MyApplication* self);
void external_media_send_opened(MyApplication* self, GFile** files, gint n_files);
