/*
 * Carries the GTK application from its command line to its shutdown. The command-line step splits
 * the arguments, registers the application and then either activates this process or forwards the
 * files to the one already running. The first activation builds the window, restores its geometry,
 * embeds the engine view, installs the channels and only then queues the app's start. The
 * callbacks share the ApplicationState, made at instance init and freed at dispose. The window
 * stays hidden until the first frame or the backstop timer shows it.
 */
#include "runner/my_application.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"
#include "runner/application_state.hpp"
#include "runner/command_line.hpp"

using lumarex::engine::EngineProject;
using lumarex::engine::EngineView;
using lumarex::runner::ApplicationState;
using lumarex::runner::CommandLine;
using lumarex::runner::splitCommandLine;
namespace glib = lumarex::glib;

// Also defines my_application_parent_class, through which startup, shutdown and dispose chain up
// below.
G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr const char* kApplicationId = "app.lumarex.linux";
// The window is shown when no first frame came in this time, so a broken app
// never leaves an invisible window holding the single-instance name.
constexpr guint kFirstFrameBackstopSeconds = 10;

// A NULL-terminated copy that g_strfreev releases.
gchar** toStrv(const std::vector<std::string>& items) {
  // g_new0 clears the extra last slot: two items give three slots with the third NULL, and an
  // empty vector gives just the terminator.
  auto** out = g_new0(gchar*, items.size() + 1);
  for (std::size_t i = 0; i < items.size(); ++i) out[i] = g_strdup(items[i].c_str());
  return out;
}

void first_frame_cb(ApplicationState& state) {
  // The frame has come, so the backstop is dropped before the window is shown.
  state.firstFrameBackstop.reset();
  if (state.view->widget()) gtk_widget_show(gtk_widget_get_toplevel(state.view->widget()));
}

gboolean first_frame_backstop_cb(gpointer data) {
  auto& state = *static_cast<ApplicationState*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so the handle lets go of the id first; a later
  // removal would name a source that no longer exists.
  state.firstFrameBackstop.forget();
  if (state.window && !state.windowGone && !gtk_widget_get_visible(GTK_WIDGET(state.window))) {
    g_warning("No first frame after %u s; showing the window anyway", kFirstFrameBackstopSeconds);
    gtk_widget_show(GTK_WIDGET(state.window));
  }
  return G_SOURCE_REMOVE;
}

// Runs the app library's entry as a main-loop step of its own, after the
// channel handlers are in place.
gboolean start_app_cb(gpointer data) {
  auto* self = MY_APPLICATION(data);
  // The queued call holds a reference to the application, but dispose may already have freed the
  // state.
  if (!self->state) return G_SOURCE_REMOVE;
  std::string error;
  if (!self->state->view->startApp(error)) {
    g_warning("Could not start the app: %s", error.c_str());
    // main reads this flag once the loop has ended and turns it into the exit status.
    self->state->appFailed = true;
    g_application_quit(G_APPLICATION(self));
  }
  return G_SOURCE_REMOVE;
}

void set_icon(GtkWindow* window) {
  std::string folder = EngineProject::executableFolder();
  if (folder.empty()) return;
  glib::Chars path(
      g_build_filename(folder.c_str(), "data", lumarex::engine::kAssetBundleFolder, "assets", "icon.png", nullptr));
  glib::Error error;
  if (!gtk_window_set_icon_from_file(window, path.get(), error.out())) {
    g_warning("Failed to load application icon: %s", error->message);
  }
}

// True off X11 and under GNOME Shell on X11; under another X11 window manager the window keeps
// that manager's decorations.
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

void install_custom_frame(GtkWindow* window) {
  // An empty box as title bar makes GTK use client-side decorations without a visible header. GTK
  // wants the title bar set before the window is realized.
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // New widgets start hidden, and this keeps a gtk_widget_show_all on the window from showing the
  // box.
  gtk_widget_set_no_show_all(titlebar, TRUE);
  gtk_window_set_titlebar(window, titlebar);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "lumarex-custom-frame");
  glib::Object<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), "window.lumarex-custom-frame decoration { border-radius: 0; }", -1,
                                  nullptr);
  // The provider applies to the whole screen, so the class in its selector is what limits the rule
  // to this window. The screen keeps its own reference, and the local one may go at the end of the
  // function.
  gtk_style_context_add_provider_for_screen(gtk_window_get_screen(window), GTK_STYLE_PROVIDER(css.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void register_plugins(lumarex::engine::PluginRegistry& registry) {
  for (const char* name : {"file_chooser", "secret_storage", "playback_libraries", "video_output", "url_launching"}) {
    registry.registerPlugin(name);
  }
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  ApplicationState& state = *self->state;
  // window_destroy_cb sets windowGone and leaves state.window as it is, so an activation after the
  // window's destruction neither touches it nor builds a second one.
  if (state.window) {
    if (!state.windowGone) gtk_window_present(state.window);
    if (state.externalMediaChannel) external_media_send_activated(self);
    return;
  }

  state.window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  set_icon(state.window);
  state.chrome.customFrame = decide_custom_frame(state.window);
  gtk_window_set_title(state.window, "Lumarex");
  if (state.chrome.customFrame) install_custom_frame(state.window);

  // Fills state.geometry, which the next calls apply; without a usable record its starting values
  // are used. It asks state.window for the display, so the window must exist by now.
  window_state_restore(self);
  const auto& geometry = state.geometry;
  gtk_window_set_default_size(state.window, geometry.width, geometry.height);
  if (geometry.hasPosition) gtk_window_move(state.window, geometry.x, geometry.y);
  // The default size above is set for a maximized window too, as the size it returns to when
  // unmaximized.
  if (geometry.maximized) gtk_window_maximize(state.window);

  g_signal_connect(state.window, "configure-event", G_CALLBACK(window_configure_event_cb), self);
  g_signal_connect(state.window, "window-state-event", G_CALLBACK(window_state_event_cb), self);
  g_signal_connect(state.window, "delete-event", G_CALLBACK(window_delete_event_cb), self);
  g_signal_connect(state.window, "destroy", G_CALLBACK(window_destroy_cb), self);

  std::vector<std::string> arguments;
  for (char** arg = state.arguments.get(); arg && *arg; ++arg) arguments.emplace_back(*arg);
  state.view = std::make_unique<EngineView>(EngineProject(std::move(arguments), state.initialRoute));
  GdkRGBA black;
  gdk_rgba_parse(&black, "#000000");
  state.view->setBackgroundColor(black);
  GtkWidget* view = state.view->widget();
  // These minimums equal kMinWidth and kMinHeight in window_geometry.cpp. Change them together, or
  // a restored size could fall below what the view asks for.
  gtk_widget_set_size_request(view, 480, 360);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(state.window), view);
  // The view is the state's: its callbacks end with it.
  state.view->onFirstFrame([&state] { first_frame_cb(state); });
  state.view->onQuitRequested([self] { g_application_quit(G_APPLICATION(self)); });

  // Realizing a child realizes its toplevel too, so both have their GDK windows while the window
  // is still hidden.
  gtk_widget_realize(view);
  register_plugins(*state.view);

  media_channels_install(self);
  window_chrome_install(self);

  const guint eventSignal = g_signal_lookup("event", GTK_TYPE_WIDGET);
  // An emission hook sees the signal for any widget in the process, not just this window's, so
  // window_chrome_event_hook has to filter by toplevel.
  state.chrome.eventHook = glib::EmissionHook(
      eventSignal, g_signal_add_emission_hook(eventSignal, 0, window_chrome_event_hook, self, nullptr));
  // The settings object belongs to the screen and can outlive the window, so its handler is held
  // in a handle of the state. The handlers on the window itself end with the window.
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(state.window));
  state.chrome.decorationLayoutChanged = glib::SignalHandler(
      settings,
      g_signal_connect(settings, "notify::gtk-decoration-layout", G_CALLBACK(window_chrome_layout_changed_cb), self));
  g_signal_connect(state.window, "notify::is-active", G_CALLBACK(window_chrome_active_changed_cb), self);

  gtk_widget_grab_focus(view);

  state.firstFrameBackstop =
      glib::SourceId(g_timeout_add_seconds(kFirstFrameBackstopSeconds, first_frame_backstop_cb, &state));
  // The source owns the reference taken here and g_object_unref releases it when the source goes,
  // so self is alive whenever start_app_cb runs. Default priority puts the step level with
  // ordinary events, not behind them as an idle would be.
  g_idle_add_full(G_PRIORITY_DEFAULT, start_app_cb, g_object_ref(self), g_object_unref);
}

// GApplication calls this in place of activate when files are given, so it must be able to build
// the window itself.
void my_application_open(GApplication* application, GFile** files, gint n_files, const gchar*) {
  MyApplication* self = MY_APPLICATION(application);
  if (self->state->window) {
    if (!self->state->windowGone) gtk_window_present(self->state->window);
  } else {
    my_application_activate(application);
  }
  // Comes after activation, which makes the channel. On a first activation this message goes out
  // before start_app_cb has run.
  external_media_send_opened(self, files, n_files);
}

// Takes the place of GApplication's own argument handling; returning TRUE says the launch is dealt
// with and exit_status holds its result.
gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  ApplicationState& state = *self->state;
  std::vector<std::string> given;
  // The array may be empty; otherwise the program name is skipped, so "app a.mp3" gives the one
  // argument "a.mp3".
  if (*arguments && **arguments) {
    for (char** arg = *arguments + 1; *arg; ++arg) given.emplace_back(*arg);
  }
  CommandLine line = splitCommandLine(given);
  state.arguments.reset(toStrv(line.arguments));
  state.initialRoute = std::move(line.route);

  glib::Error error;
  if (!g_application_register(application, nullptr, error.out())) {
    g_message("Running without single-instance registration: %s", error->message);
    // Flags may change only while the application is unregistered, which still holds after the
    // failure. As a non-unique application the second try claims no name, so this process runs as
    // an instance of its own.
    g_application_set_flags(
        application, static_cast<GApplicationFlags>(g_application_get_flags(application) | G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(application, nullptr, error.out())) {
      g_warning("Failed to register: %s", error->message);
      *exit_status = 1;
      return TRUE;
    }
  }

  // The first process sends no open call for its files: activation hands state.arguments to the
  // engine project. Another launch has to pass them on to the running process.
  if (!g_application_get_is_remote(application)) {
    g_application_activate(application);
  } else {
    // The running app chose its start route long ago. Only the fact is
    // logged: a route may hold a reset link's token.
    if (state.initialRoute) {
      g_message("The app is already running; the route given to this launch is dropped");
      state.initialRoute.reset();
    }
    // This vector owns the files, while handles is the bare pointer array g_application_open
    // takes, so it must live until that call returns.
    std::vector<glib::Object<GFile>> files;
    std::vector<GFile*> handles;
    for (char** arg = state.arguments.get(); arg && *arg; ++arg) {
      // Empty arguments and those with a leading dash are not files: of "-v a.mp3" only a.mp3 is
      // opened, and a file named -v must be given as ./-v.
      if (**arg == '\0' || **arg == '-') continue;
      // A relative name is resolved here, against the folder of this launch, not that of the
      // running app.
      files.emplace_back(g_file_new_for_commandline_arg(*arg));
      handles.push_back(files.back().get());
    }
    if (!handles.empty()) {
      g_application_open(application, handles.data(), static_cast<gint>(handles.size()), "");
    } else {
      g_application_activate(application);
    }
  }
  *exit_status = 0;
  return TRUE;
}

void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

void my_application_shutdown(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // Saves before the parent's shutdown. If the window is already gone, the capture is skipped and
  // the last known geometry is used.
  if (self->state && self->state->window) window_state_save_now(self);
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose can run more than once, and the second run then deletes null. The pointer is cleared
  // before the destructor runs, so callbacks that check self->state during the teardown find null.
  delete std::exchange(self->state, nullptr);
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

static void my_application_init(MyApplication* self) {
  self->state = new ApplicationState();
}

MyApplication* my_application_new() {
  // Set before any window exists, because GTK 3 uses the program name as the window's app ID on
  // Wayland. The open flag below is what lets g_application_open forward files.
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId, "flags",
                                     G_APPLICATION_HANDLES_OPEN, nullptr));
}
