#pragma once

#include <gtk/gtk.h>

namespace lumarex::engine {
class EngineView;
class MethodChannel;
class Value;
}  // namespace lumarex::engine

G_BEGIN_DECLS

#define MY_TYPE_APPLICATION (my_application_get_type())
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

struct _MyApplication {
  GtkApplication parent_instance;

  char** arguments;
  GtkWindow* window;
  lumarex::engine::MethodChannel* external_media_channel;
  lumarex::engine::MethodChannel* wallpaper_channel;
  lumarex::engine::MethodChannel* window_chrome_channel;

  gint32 x;
  gint32 y;
  gint32 width;
  gint32 height;
  gboolean has_position;
  gboolean maximized;
  gboolean fullscreen;
  gboolean tiled;
  gboolean window_gone;
  guint save_source;
  char* last_state_text;

  gboolean custom_frame;
  GdkEvent* last_press;
  GtkWidget* last_press_target;
  gboolean press_can_drag;
  gulong event_hook_id;
  GtkSettings* settings;
  gulong decoration_layout_handler;
  lumarex::engine::Value* last_chrome_state;

  // The engine that hosts the app library.
  lumarex::engine::EngineView* view;
  guint first_frame_backstop;
  // The app library could not be started; the process ends with status 1.
  gboolean app_failed;
};

MyApplication* my_application_new(void);

G_END_DECLS

// Window state file.
char* window_state_path(void);
void window_state_restore(MyApplication* self);
void window_state_save_now(MyApplication* self);
gboolean window_configure_event_cb(GtkWidget* widget, GdkEvent* event, gpointer self);
gboolean window_state_event_cb(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
gboolean window_delete_event_cb(GtkWidget* widget, GdkEvent* event, gpointer self);
void window_destroy_cb(GtkWidget* widget, gpointer self);

// Window chrome channel.
void window_chrome_install(MyApplication* self);
void window_chrome_send_state(MyApplication* self);
void window_chrome_forget_press(MyApplication* self);
gboolean window_chrome_event_hook(GSignalInvocationHint* hint, guint n_values, const GValue* values, gpointer self);
void window_chrome_layout_changed_cb(GObject* object, GParamSpec* pspec, gpointer self);
void window_chrome_active_changed_cb(GObject* object, GParamSpec* pspec, gpointer self);

// Wallpaper and external-media channels.
void media_channels_install(MyApplication* self);
void external_media_send_activated(MyApplication* self);
void external_media_send_opened(MyApplication* self, GFile** files, gint n_files);
