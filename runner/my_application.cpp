#include "runner/my_application.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"

using lumarex::engine::EngineProject;
using lumarex::engine::EngineView;

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr const char* kApplicationId = "app.lumarex.linux";
// The window is shown when no first frame came in this time, so a broken app
// never leaves an invisible window holding the single-instance name.
constexpr guint kFirstFrameBackstopSeconds = 10;

void first_frame_cb(MyApplication* self, EngineView* view) {
  if (self->first_frame_backstop) {
    g_source_remove(self->first_frame_backstop);
    self->first_frame_backstop = 0;
  }
  if (view->widget()) gtk_widget_show(gtk_widget_get_toplevel(view->widget()));
}

gboolean first_frame_backstop_cb(gpointer data) {
  auto* self = MY_APPLICATION(data);
  self->first_frame_backstop = 0;
  if (self->window && !self->window_gone && !gtk_widget_get_visible(GTK_WIDGET(self->window))) {
    g_warning("No first frame after %u s; showing the window anyway", kFirstFrameBackstopSeconds);
    gtk_widget_show(GTK_WIDGET(self->window));
  }
  return G_SOURCE_REMOVE;
}

// Runs the app library's entry as a main-loop step of its own, after the
// channel handlers are in place.
gboolean start_app_cb(gpointer data) {
  auto* self = MY_APPLICATION(data);
  std::string error;
  if (!self->view->startApp(error)) {
    g_warning("Could not start the app: %s", error.c_str());
    self->app_failed = TRUE;
    g_application_quit(G_APPLICATION(self));
  }
  return G_SOURCE_REMOVE;
}

void set_icon(MyApplication* self) {
  std::string folder = EngineProject::executableFolder();
  if (folder.empty()) return;
  gchar* path =
      g_build_filename(folder.c_str(), "data", lumarex::engine::kAssetBundleFolder, "assets", "icon.png", nullptr);
  GError* error = nullptr;
  if (!gtk_window_set_icon_from_file(self->window, path, &error)) {
    g_warning("Failed to load application icon: %s", error->message);
    g_clear_error(&error);
  }
  g_free(path);
}

gboolean decide_custom_frame(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "GNOME Shell") == 0;
  }
#endif
  (void)screen;
  return TRUE;
}

void install_custom_frame(MyApplication* self) {
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_no_show_all(titlebar, TRUE);
  gtk_window_set_titlebar(self->window, titlebar);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(self->window)), "lumarex-custom-frame");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window.lumarex-custom-frame decoration { border-radius: 0; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_window_get_screen(self->window), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void register_plugins(lumarex::engine::PluginRegistry& registry) {
  for (const char* name : {"file_chooser", "secret_storage", "playback_libraries", "video_output", "url_launching"}) {
    registry.registerPlugin(name);
  }
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  if (self->window) {
    if (!self->window_gone) gtk_window_present(self->window);
    if (self->external_media_channel) external_media_send_activated(self);
    return;
  }

  self->window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  set_icon(self);
  self->custom_frame = decide_custom_frame(self->window);
  gtk_window_set_title(self->window, "Lumarex");
  if (self->custom_frame) install_custom_frame(self);

  self->x = 0;
  self->y = 0;
  self->width = 1280;
  self->height = 720;
  self->has_position = FALSE;
  self->maximized = FALSE;
  window_state_restore(self);
  gtk_window_set_default_size(self->window, self->width, self->height);
  if (self->has_position) gtk_window_move(self->window, self->x, self->y);
  if (self->maximized) gtk_window_maximize(self->window);

  g_signal_connect(self->window, "configure-event", G_CALLBACK(window_configure_event_cb), self);
  g_signal_connect(self->window, "window-state-event", G_CALLBACK(window_state_event_cb), self);
  g_signal_connect(self->window, "delete-event", G_CALLBACK(window_delete_event_cb), self);
  g_signal_connect(self->window, "destroy", G_CALLBACK(window_destroy_cb), self);

  std::vector<std::string> arguments;
  for (char** arg = self->arguments; arg && *arg; ++arg) arguments.emplace_back(*arg);
  self->view = new EngineView(EngineProject(std::move(arguments)));
  GdkRGBA black;
  gdk_rgba_parse(&black, "#000000");
  self->view->setBackgroundColor(black);
  GtkWidget* view = self->view->widget();
  gtk_widget_set_size_request(view, 480, 360);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(self->window), view);
  EngineView* engineView = self->view;
  self->view->onFirstFrame([self, engineView] { first_frame_cb(self, engineView); });
  self->view->onQuitRequested([self] { g_application_quit(G_APPLICATION(self)); });

  gtk_widget_realize(view);
  register_plugins(*self->view);

  media_channels_install(self);
  window_chrome_install(self);

  self->event_hook_id =
      g_signal_add_emission_hook(g_signal_lookup("event", GTK_TYPE_WIDGET), 0, window_chrome_event_hook, self, nullptr);
  self->settings = GTK_SETTINGS(g_object_ref(gtk_widget_get_settings(GTK_WIDGET(self->window))));
  self->decoration_layout_handler = g_signal_connect(self->settings, "notify::gtk-decoration-layout",
                                                     G_CALLBACK(window_chrome_layout_changed_cb), self);
  g_signal_connect(self->window, "notify::is-active", G_CALLBACK(window_chrome_active_changed_cb), self);

  gtk_widget_grab_focus(view);

  self->first_frame_backstop = g_timeout_add_seconds(kFirstFrameBackstopSeconds, first_frame_backstop_cb, self);
  g_idle_add_full(G_PRIORITY_DEFAULT, start_app_cb, g_object_ref(self), g_object_unref);
}

void my_application_open(GApplication* application, GFile** files, gint n_files, const gchar*) {
  MyApplication* self = MY_APPLICATION(application);
  if (self->window) {
    if (!self->window_gone) gtk_window_present(self->window);
  } else {
    my_application_activate(application);
  }
  external_media_send_opened(self, files, n_files);
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  g_strfreev(self->arguments);
  self->arguments = g_strdupv(*arguments && **arguments ? *arguments + 1 : *arguments);

  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_message("Running without single-instance registration: %s", error->message);
    g_clear_error(&error);
    g_application_set_flags(
        application, static_cast<GApplicationFlags>(g_application_get_flags(application) | G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(application, nullptr, &error)) {
      g_warning("Failed to register: %s", error->message);
      g_clear_error(&error);
      *exit_status = 1;
      return TRUE;
    }
  }

  if (!g_application_get_is_remote(application)) {
    g_application_activate(application);
  } else {
    std::vector<GFile*> files;
    for (char** arg = self->arguments; arg && *arg; ++arg) {
      if (**arg == '\0' || **arg == '-') continue;
      files.push_back(g_file_new_for_commandline_arg(*arg));
    }
    if (!files.empty()) {
      g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
    } else {
      g_application_activate(application);
    }
    for (GFile* file : files) g_object_unref(file);
  }
  *exit_status = 0;
  return TRUE;
}

void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

void my_application_shutdown(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  if (self->window) window_state_save_now(self);
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->arguments, g_strfreev);
  delete self->external_media_channel;
  self->external_media_channel = nullptr;
  delete self->wallpaper_channel;
  self->wallpaper_channel = nullptr;
  if (self->event_hook_id) {
    g_signal_remove_emission_hook(g_signal_lookup("event", GTK_TYPE_WIDGET), self->event_hook_id);
    self->event_hook_id = 0;
  }
  if (self->settings) {
    if (self->decoration_layout_handler) g_signal_handler_disconnect(self->settings, self->decoration_layout_handler);
    self->decoration_layout_handler = 0;
    g_clear_object(&self->settings);
  }
  window_chrome_forget_press(self);
  delete self->window_chrome_channel;
  self->window_chrome_channel = nullptr;
  delete self->last_chrome_state;
  self->last_chrome_state = nullptr;
  if (self->save_source) {
    g_source_remove(self->save_source);
    self->save_source = 0;
  }
  g_clear_pointer(&self->last_state_text, g_free);
  if (self->first_frame_backstop) {
    g_source_remove(self->first_frame_backstop);
    self->first_frame_backstop = 0;
  }
  delete self->view;
  self->view = nullptr;
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->open = my_application_open;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId, "flags",
                                     G_APPLICATION_HANDLES_OPEN, nullptr));
}
