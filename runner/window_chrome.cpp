// The runner's end of "app.lumarex/window_chrome": the frame state and the
// window operations of an app that draws its own frame.
#include <string>

#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"
#include "runner/decoration_layout.hpp"
#include "runner/my_application.hpp"

using lumarex::engine::MethodCall;
using lumarex::engine::MethodChannel;
using lumarex::engine::MethodResultHandle;
using lumarex::engine::Value;
using lumarex::engine::ValueList;

namespace {

constexpr const char* kChannel = "app.lumarex/window_chrome";

Value window_chrome_state(MyApplication* self) {
  lumarex::runner::CaptionButtons buttons;
  if (self->custom_frame && self->window) {
    gchar* layout = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(self->window)), "gtk-decoration-layout", &layout, nullptr);
    buttons = lumarex::runner::parseDecorationLayout(layout);
    g_free(layout);
  }
  ValueList names;
  for (const auto& name : buttons.buttons) names.emplace_back(name);
  bool active = self->window && gtk_window_is_active(self->window);
  return Value::map({
      {"customFrame", static_cast<bool>(self->custom_frame)},
      {"buttonSide", buttons.side},
      {"nativeButtons", false},
      {"buttonsInset", 0.0},
      {"buttons", Value(std::move(names))},
      {"fullScreen", static_cast<bool>(self->fullscreen)},
      {"maximized", self->maximized && !self->fullscreen},
      {"active", active},
      {"translucencyAvailable", false},
  });
}

bool window_chrome_show_menu(MyApplication* self) {
  if (!self->window || !self->last_press) return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(self->window));
  if (!gdkWindow) return false;
  return gdk_window_show_window_menu(gdkWindow, self->last_press);
}

void toggle_maximize(MyApplication* self) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(self->window));
  if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_MAXIMIZED)) {
    gtk_window_unmaximize(self->window);
  } else {
    gtk_window_maximize(self->window);
  }
}

void start_drag(MyApplication* self) {
  if (!self->window || !self->last_press || !self->press_can_drag) return;
  const GdkEventButton& press = self->last_press->button;
  gtk_window_begin_move_drag(self->window, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  if (self->last_press_target) {
    GdkEvent* release = gdk_event_copy(self->last_press);
    release->type = GDK_BUTTON_RELEASE;
    release->button.state = static_cast<GdkModifierType>(release->button.state | GDK_BUTTON1_MASK);
    gtk_widget_event(self->last_press_target, release);
    gdk_event_free(release);
    self->press_can_drag = FALSE;
  }
}

void title_bar_double_click(MyApplication* self) {
  gchar* action = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(self->window)), "gtk-titlebar-double-click", &action, nullptr);
  if (!action || g_str_has_prefix(action, "toggle-maximize")) {
    toggle_maximize(self);
  } else if (g_strcmp0(action, "minimize") == 0) {
    gtk_window_iconify(self->window);
  } else if (g_strcmp0(action, "lower") == 0) {
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(self->window))) gdk_window_lower(gdkWindow);
  } else if (g_strcmp0(action, "menu") == 0) {
    window_chrome_show_menu(self);
  }
  g_free(action);
}

void window_chrome_method_call_cb(const MethodCall& call, MethodResultHandle result, MyApplication* self) {
  // The window is freed with its destruction; calls still on their way then
  // find no window.
  if (!self->window || self->window_gone) {
    result.success();
    return;
  }
  const std::string& m = call.method;
  if (m == "getState") {
    Value state = window_chrome_state(self);
    delete self->last_chrome_state;
    self->last_chrome_state = new Value(state);
    result.success(state);
  } else if (m == "startDrag") {
    start_drag(self);
    result.success();
  } else if (m == "titleBarDoubleClick") {
    title_bar_double_click(self);
    result.success();
  } else if (m == "minimize") {
    gtk_window_iconify(self->window);
    result.success();
  } else if (m == "toggleMaximize") {
    toggle_maximize(self);
    result.success();
  } else if (m == "close") {
    // Answer first: closing may end the process before a later reply.
    result.success();
    gtk_window_close(self->window);
  } else if (m == "showSystemMenu") {
    result.success(window_chrome_show_menu(self));
  } else if (m == "setAppearance") {
    const Value* brightness = call.arguments.find("brightness");
    const auto* text = brightness ? brightness->getIf<std::string>() : nullptr;
    gboolean dark = text && *text == "dark";
    g_object_set(gtk_widget_get_settings(GTK_WIDGET(self->window)), "gtk-application-prefer-dark-theme", dark, nullptr);
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace

void window_chrome_install(MyApplication* self) {
  self->window_chrome_channel = new MethodChannel(self->view->messenger(), kChannel);
  self->window_chrome_channel->setMethodCallHandler([self](const MethodCall& call, MethodResultHandle result) {
    window_chrome_method_call_cb(call, std::move(result), self);
  });
}

void window_chrome_send_state(MyApplication* self) {
  if (!self->window_chrome_channel || self->window_gone) return;
  Value state = window_chrome_state(self);
  if (self->last_chrome_state && *self->last_chrome_state == state) return;
  delete self->last_chrome_state;
  self->last_chrome_state = new Value(state);
  self->window_chrome_channel->invokeMethod("stateChanged", state);
}

void window_chrome_forget_press(MyApplication* self) {
  g_clear_pointer(&self->last_press, gdk_event_free);
  g_clear_object(&self->last_press_target);
  self->press_can_drag = FALSE;
}

gboolean window_chrome_event_hook(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer data) {
  auto* self = MY_APPLICATION(data);
  if (n_values < 2 || !self->window || self->window_gone) return TRUE;
  if (!G_VALUE_HOLDS(&values[0], GTK_TYPE_WIDGET) || !G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT)) return TRUE;
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_get_boxed(&values[1]));
  if (!widget || !event) return TRUE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  if (gtk_widget_get_toplevel(widget) != GTK_WIDGET(self->window)) return TRUE;
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button.button == 1) self->press_can_drag = FALSE;
    return TRUE;
  }
  if (self->last_press && self->last_press->button.time == event->button.time &&
      self->last_press->button.button == event->button.button &&
      self->last_press->button.x_root == event->button.x_root &&
      self->last_press->button.y_root == event->button.y_root) {
    return TRUE;
  }
  window_chrome_forget_press(self);
  self->last_press = gdk_event_copy(event);
  self->last_press_target = GTK_WIDGET(g_object_ref(widget));
  self->press_can_drag = event->button.button == 1;
  return TRUE;
}

void window_chrome_layout_changed_cb(GObject*, GParamSpec*, gpointer data) {
  window_chrome_send_state(MY_APPLICATION(data));
}

void window_chrome_active_changed_cb(GObject*, GParamSpec*, gpointer data) {
  window_chrome_send_state(MY_APPLICATION(data));
}
