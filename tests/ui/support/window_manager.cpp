/*
 * Runs openbox as a child process and talks to it through the X display. The process id is shared
 * by start and stop. Starting doesn't wait until the window manager is ready, so poll runs()
 * before relying on it.
 */
#include "ui/support/window_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

// Last: Xlib's macros clash with the C++ headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// clang-format on

namespace lumarex::testing {

void WindowManager::start() {
  gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                     nullptr, &pid_, &error)) {
    ADD_FAILURE() << "openbox: " << error->message;
    g_error_free(error);
  }
}

// Waiting collects the child, and zeroing the id makes a second call do nothing.
void WindowManager::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

bool WindowManager::runs() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  // A missing property is also reported as Success, with a count of 0.
  const bool found = status == Success && count == 1;
  if (data) XFree(data);
  return found;
}

void WindowManager::toFront(Gtk::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  // A current server time keeps the window manager from refusing the request as outdated.
  gtk_window_present_with_time(window.gobj(), gdk_x11_get_server_time(gdk));
}

}  // namespace lumarex::testing
