// A thin app library for the start-up tests: it loads the real app library,
// hands it the runner's host table unchanged except that it notes the root
// widget, and writes what that root shows (every widget with its type, name,
// address, visible texts and colours) to the file named by LUMAREX_PROBE_DUMP whenever
// it changes. The real library does all the work.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/host_abi.h"

namespace {

const LumarexHostTable* original = nullptr;
LumarexHostTable wrapped;
GtkWidget* root = nullptr;
std::string lastDump;

std::string rgbaText(const GdkRGBA& c) {
  char text[64];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(c.red * 255 + 0.5),
                static_cast<int>(c.green * 255 + 0.5), static_cast<int>(c.blue * 255 + 0.5));
  return text;
}

void describe(GtkWidget* widget, int depth, std::ostringstream& out) {
  if (!gtk_widget_get_visible(widget)) return;
  out << std::string(depth * 2, ' ') << G_OBJECT_TYPE_NAME(widget) << " name=" << gtk_widget_get_name(widget)
      << " id=" << static_cast<const void*>(widget);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* background = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &background, nullptr);
  GdkRGBA color;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
  if (background) {
    if (background->alpha > 0) out << " bg=" << rgbaText(*background);
    gdk_rgba_free(background);
  }
  out << " fg=" << rgbaText(color);
  if (GTK_IS_LABEL(widget)) out << " text=\"" << gtk_label_get_text(GTK_LABEL(widget)) << "\"";
  if (gchar* tooltip = gtk_widget_get_tooltip_text(widget)) {
    out << " tooltip=\"" << tooltip << "\"";
    g_free(tooltip);
  }
  out << "\n";
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item; item = item->next) describe(GTK_WIDGET(item->data), depth + 1, out);
    g_list_free(children);
  }
}

gboolean dump(gpointer) {
  const char* path = g_getenv("LUMAREX_PROBE_DUMP");
  if (!path || !root) return G_SOURCE_CONTINUE;
  std::ostringstream out;
  GtkWidget* toplevel = gtk_widget_get_toplevel(root);
  out << "window mapped=" << (toplevel && gtk_widget_get_mapped(toplevel) ? 1 : 0) << "\n";
  describe(root, 0, out);
  if (out.str() == lastDump) return G_SOURCE_CONTINUE;
  lastDump = out.str();
  std::string temporary = std::string(path) + ".part";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << lastDump;
  }
  std::rename(temporary.c_str(), path);
  return G_SOURCE_CONTINUE;
}

void setRootWidget(LumarexHost* host, void* widget) {
  if (root) g_object_remove_weak_pointer(G_OBJECT(root), reinterpret_cast<gpointer*>(&root));
  root = GTK_WIDGET(widget);
  g_object_add_weak_pointer(G_OBJECT(root), reinterpret_cast<gpointer*>(&root));
  original->set_root_widget(host, widget);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  const char* real = g_getenv("LUMAREX_PROBE_APP");
  void* library = real ? dlopen(real, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!library) {
    g_warning("probe: cannot load the app library: %s", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<LumarexAppEntryFn>(dlsym(library, LUMAREX_APP_ENTRY_SYMBOL));
  if (!entry) return 1;
  original = table;
  wrapped = *table;
  wrapped.set_root_widget = setRootWidget;
  g_timeout_add(50, dump, nullptr);
  return entry(&wrapped);
}
}
