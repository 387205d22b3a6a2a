#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// The app library lives in lib/ beside the executable, in the build tree and
// the installed tree alike.
std::string appLibraryPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "lib/liblumarex_app.so";
  self[n] = '\0';
  std::string dir(self);
  dir.resize(dir.rfind('/'));
  return dir + "/lib/liblumarex_app.so";
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::string path = appLibraryPath();
  void* app = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!app) {
    g_warning("Cannot load the app library %s: %s", path.c_str(), dlerror());
    return 1;
  }
  using AbiVersion = std::uint32_t (*)();
  auto abi = reinterpret_cast<AbiVersion>(dlsym(app, "lumarex_app_abi_version"));
  if (!abi) {
    g_warning("The app library %s has no entry point", path.c_str());
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Lumarex");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
