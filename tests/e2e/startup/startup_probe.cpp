// A thin app library for the end-to-end tests: it loads the real app library,
// hands it the runner's host table unchanged except that it notes the root
// widget, and writes what that root shows to the file named by
// LUMAREX_PROBE_DUMP whenever it changes. The real library does all the work.
//
// The dump: a first line "window mapped=M origin=X,Y size=W,H active=A
// focus=NAME" (the toplevel's position on the screen, its size, whether it
// has the keyboard and the name of the widget keys go to), a line
// "top-route=NAME" (the navigator's top route, empty while none is known),
// then every visible widget, indented by depth, with its type, name,
// address, colours, label text and tooltip; a mapped widget with a name of
// its own also gets "rect=X,Y,W,H" in the toplevel's coordinates, and
// "sensitive=0" or "selected=1" when it is disabled or marked as chosen.
// Marks a canvas reports as drawn (the map's pins and label, in builds with
// test hooks) follow their canvas one level deeper, as "DrawnMark" lines
// with a name, a rect in the toplevel's coordinates and a text.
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
std::string topRoute;

// Where the app root keeps its top route's name.
constexpr const char* kTopRouteData = "lumarex-top-route";
// Where a canvas keeps what its last frame drew: lines of
// "name|x,y,width,height|text" in its own coordinates.
constexpr const char* kDrawnMarksData = "lumarex-drawn-marks";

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
  const char* name = gtk_widget_get_name(widget);
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  if (gtk_widget_get_mapped(widget) && std::string(name) != G_OBJECT_TYPE_NAME(widget) &&
      gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) {
    out << " rect=" << x << "," << y << "," << gtk_widget_get_allocated_width(widget) << ","
        << gtk_widget_get_allocated_height(widget);
  }
  if (!gtk_widget_is_sensitive(widget)) out << " sensitive=0";
  if (gtk_style_context_has_class(style, "lumarex-selected")) out << " selected=1";
  if (gtk_widget_has_focus(widget)) out << " focus=1";
  if (GTK_IS_ENTRY(widget)) out << " chars=" << gtk_entry_get_text_length(GTK_ENTRY(widget));
  if (const auto* route = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTopRouteData)))
    topRoute = route;
  if (GTK_IS_LABEL(widget)) out << " text=\"" << gtk_label_get_text(GTK_LABEL(widget)) << "\"";
  if (gchar* tooltip = gtk_widget_get_tooltip_text(widget)) {
    out << " tooltip=\"" << tooltip << "\"";
    g_free(tooltip);
  }
  out << "\n";
  const auto* marks = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kDrawnMarksData));
  int canvasX = 0;
  int canvasY = 0;
  if (marks && gtk_widget_get_mapped(widget) &&
      gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &canvasX, &canvasY)) {
    std::istringstream lines(marks);
    std::string line;
    for (int index = 0; std::getline(lines, line); ++index) {
      const auto bar = line.find('|');
      const auto second = bar == std::string::npos ? bar : line.find('|', bar + 1);
      int mx = 0;
      int my = 0;
      int mw = 0;
      int mh = 0;
      if (second == std::string::npos ||
          std::sscanf(line.substr(bar + 1, second - bar - 1).c_str(), "%d,%d,%d,%d", &mx, &my, &mw, &mh) != 4)
        continue;
      out << std::string((depth + 1) * 2, ' ') << "DrawnMark name=" << line.substr(0, bar)
          << " id=" << static_cast<const void*>(widget) << ":" << index << " rect=" << canvasX + mx << ","
          << canvasY + my << "," << mw << "," << mh << " text=\"" << line.substr(second + 1) << "\"\n";
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item; item = item->next) describe(GTK_WIDGET(item->data), depth + 1, out);
    g_list_free(children);
  }
}

gboolean dump(gpointer) {
  const char* path = g_getenv("LUMAREX_PROBE_DUMP");
  if (!path || !root) return G_SOURCE_CONTINUE;
  std::ostringstream widgets;
  topRoute.clear();
  describe(root, 0, widgets);
  std::ostringstream out;
  GtkWidget* toplevel = gtk_widget_get_toplevel(root);
  const bool mapped = toplevel && gtk_widget_get_mapped(toplevel);
  out << "window mapped=" << (mapped ? 1 : 0);
  if (mapped) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &x, &y);
    out << " origin=" << x << "," << y << " size=" << gtk_widget_get_allocated_width(toplevel) << ","
        << gtk_widget_get_allocated_height(toplevel);
    if (GTK_IS_WINDOW(toplevel)) {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
      out << " active=" << (gtk_window_is_active(GTK_WINDOW(toplevel)) ? 1 : 0)
          << " focus=" << (focus ? gtk_widget_get_name(focus) : "");
    }
  }
  out << "\ntop-route=" << topRoute << "\n" << widgets.str();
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
