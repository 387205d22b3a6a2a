// An app library for the runner's end-to-end tests. It follows a small script
// of channel calls (LUMAREX_TEST_SCRIPT, commands separated by ";") and
// writes what happens to a transcript (LUMAREX_TEST_TRANSCRIPT), one line per
// event:
//   entry ARGS                         the entry-point arguments
//   frame                              the root was first drawn
//   visible                            a toplevel window became visible
//   size W H                           the window's size at the first frame
//   message CHANNEL METHOD ARGS        a message from the runner
//   reply CHANNEL METHOD success VALUE | notImplemented | error CODE
//   resized, done
// Script commands: call CHANNEL METHOD [ARGS], sleep MS, waitframe,
// waitmessage A [& B ...] (waits until a runner message sent since the previous
// command contains every part; gives up after 10 s and notes "waitmessage timeout"),
// destroythencall CHANNEL METHOD (destroys the window with a call queued behind it),
// resize W H, geometry (logs "geometry X Y W H"), fullscreen, unfullscreen, prefs (logs "prefer-dark BOOL"), layout
// TEXT (sets the desktop's decoration layout), quit; "noroot" sets no root and "fail" fails the entry.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app_host.hpp"
#include "engine/method_channel.hpp"
#include "engine/value_text.hpp"

using namespace lumarex::engine;

namespace {

struct TestApp {
  std::unique_ptr<AppHost> host;
  std::vector<std::unique_ptr<MethodChannel>> listeners;
  std::vector<std::string> commands;
  std::size_t next = 0;
  bool framed = false;
  bool waitingForFrame = false;
  // Runner messages since the last command started, for waitmessage.
  std::vector<std::string> recentMessages;
  std::vector<std::string> awaitedParts;
  guint awaitTimeout = 0;
  bool sawVisible = false;
  GtkWidget* root = nullptr;
  FILE* transcript = nullptr;
};

TestApp* app = nullptr;

void note(const std::string& line) {
  if (!app->transcript) return;
  std::fprintf(app->transcript, "%s\n", line.c_str());
  std::fflush(app->transcript);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator)) {
    auto start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    out.push_back(item.substr(start, item.find_last_not_of(' ') - start + 1));
  }
  return out;
}

void runNext();

bool matchesAwaited(const std::string& line) {
  for (const auto& part : app->awaitedParts) {
    if (line.find(part) == std::string::npos) return false;
  }
  return true;
}

void finishWaitingForMessage() {
  app->awaitedParts.clear();
  if (app->awaitTimeout != 0) g_source_remove(app->awaitTimeout);
  app->awaitTimeout = 0;
}

void runNextLater() {
  g_idle_add(
      [](gpointer) -> gboolean {
        runNext();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::string describe(const MethodResult& r) {
  if (r.isSuccess()) return "success " + formatValue(r.value);
  if (r.isError()) return "error " + r.errorCode;
  return "notImplemented";
}

void runNext() {
  if (app->next >= app->commands.size()) {
    note("done");
    return;
  }
  std::string command = app->commands[app->next++];
  std::istringstream in(command);
  std::string verb;
  in >> verb;
  if (verb == "waitmessage") {
    std::string rest;
    std::getline(in, rest);
    app->awaitedParts = split(rest, '&');
    for (const auto& line : app->recentMessages) {
      if (matchesAwaited(line)) {
        app->awaitedParts.clear();
        app->recentMessages.clear();
        runNextLater();
        return;
      }
    }
    app->awaitTimeout = g_timeout_add(
        10000,
        [](gpointer) -> gboolean {
          app->awaitTimeout = 0;
          app->awaitedParts.clear();
          note("waitmessage timeout");
          runNext();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return;
  }
  app->recentMessages.clear();
  if (verb == "call") {
    std::string channel, method, rest;
    in >> channel >> method;
    std::getline(in, rest);
    Value arguments;
    if (rest.find_first_not_of(' ') != std::string::npos) arguments = parseValue(rest);
    auto* target = new MethodChannel(app->host->messenger(), channel);
    target->invokeMethod(method, arguments, [target, channel, method](MethodResult r) {
      note("reply " + channel + " " + method + " " + describe(r));
      delete target;
      runNext();
    });
  } else if (verb == "destroythencall") {
    // The window is destroyed by one main-loop step while a call to the runner
    // already waits right behind it.
    std::string channel, method;
    in >> channel >> method;
    auto* first = new MethodChannel(app->host->messenger(), "lumarex/wallpaper");
    first->invokeMethod("describe", Value(), [first](MethodResult) {
      delete first;
      note("destroying");
      if (app->root) gtk_widget_destroy(gtk_widget_get_toplevel(app->root));
    });
    auto* pending = new std::pair<std::string, std::string>(channel, method);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 0,
        [](gpointer data) -> gboolean {
          auto* call = static_cast<std::pair<std::string, std::string>*>(data);
          MethodChannel(app->host->messenger(), call->first).invokeMethod(call->second);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::pair<std::string, std::string>*>(data); });
  } else if (verb == "sleep") {
    int ms = 0;
    in >> ms;
    g_timeout_add(
        ms,
        [](gpointer) -> gboolean {
          runNext();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  } else if (verb == "waitframe") {
    if (app->framed) {
      runNextLater();
    } else {
      app->waitingForFrame = true;
    }
  } else if (verb == "resize") {
    int width = 0, height = 0;
    in >> width >> height;
    if (app->root) gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(app->root)), width, height);
    note("resized");
    runNextLater();
  } else if (verb == "fullscreen" || verb == "unfullscreen") {
    if (app->root) {
      GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(app->root));
      verb == "fullscreen" ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
    }
    runNextLater();
  } else if (verb == "geometry") {
    if (app->root) {
      GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(app->root));
      int x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(window, &x, &y);
      gtk_window_get_size(window, &width, &height);
      note("geometry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
           std::to_string(height));
    }
    runNextLater();
  } else if (verb == "prefs") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    note(std::string("prefer-dark ") + (dark ? "true" : "false"));
    runNextLater();
  } else if (verb == "layout") {
    std::string layout;
    std::getline(in, layout);
    g_object_set(gtk_settings_get_default(), "gtk-decoration-layout",
                 layout.substr(layout.find_first_not_of(' ')).c_str(), nullptr);
    note("layout set");
    runNextLater();
  } else if (verb == "quit") {
    app->host->requestQuit();
  } else {
    runNextLater();
  }
}

gboolean rootDrawn(GtkWidget* widget, cairo_t*, gpointer) {
  if (app->framed) return FALSE;
  app->framed = true;
  note("frame");
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(gtk_widget_get_toplevel(widget)), &width, &height);
  note("size " + std::to_string(width) + " " + std::to_string(height));
  if (app->waitingForFrame) {
    app->waitingForFrame = false;
    runNextLater();
  }
  return FALSE;
}

gboolean watchToplevels(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) app->sawVisible = true;
  }
  g_list_free(windows);
  if (!app->sawVisible) return G_SOURCE_CONTINUE;
  note("visible");
  return G_SOURCE_REMOVE;
}

void listen(const std::string& channel) {
  auto listener = std::make_unique<MethodChannel>(app->host->messenger(), channel);
  listener->setMethodCallHandler([channel](const MethodCall& call, MethodResultHandle) {
    std::string line = "message " + channel + " " + call.method + " " + formatValue(call.arguments);
    note(line);
    if (!app->awaitedParts.empty() && matchesAwaited(line)) {
      finishWaitingForMessage();
      app->recentMessages.clear();
      runNextLater();
    } else {
      app->recentMessages.push_back(line);
    }
  });
  app->listeners.push_back(std::move(listener));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  app = new TestApp;
  app->host = std::make_unique<AppHost>(table);
  if (const char* path = std::getenv("LUMAREX_TEST_TRANSCRIPT")) app->transcript = std::fopen(path, "a");
  const char* script = std::getenv("LUMAREX_TEST_SCRIPT");
  app->commands = split(script ? script : "", ';');

  ValueList arguments;
  for (const auto& argument : app->host->arguments()) arguments.emplace_back(argument);
  note("entry " + formatValue(Value(std::move(arguments))));
  for (const auto& command : app->commands) {
    if (command == "fail") return 1;
  }
  listen("lumarex/external_media");
  listen("app.lumarex/window_chrome");
  g_timeout_add(20, watchToplevels, nullptr);

  bool noRoot = false;
  for (const auto& command : app->commands) noRoot = noRoot || command == "noroot";
  if (!noRoot) {
    app->root = gtk_drawing_area_new();
    g_signal_connect(app->root, "draw", G_CALLBACK(rootDrawn), nullptr);
    app->host->setRootWidget(app->root);
  }
  runNextLater();
  return 0;
}
}
