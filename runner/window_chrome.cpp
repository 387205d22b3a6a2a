// The runner's end of the window-chrome channel: the frame state and the
// window operations of an app that draws its own frame.
#include <string>

#include "engine/channels/window_chrome_channel.hpp"
#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"
#include "runner/application_state.hpp"
#include "runner/decoration_layout.hpp"
#include "runner/my_application.hpp"

using lumarex::engine::MethodCall;
using lumarex::engine::MethodChannel;
using lumarex::engine::MethodResultHandle;
using lumarex::engine::Value;
using lumarex::engine::ValueList;
using lumarex::runner::ApplicationState;
namespace channel = lumarex::engine::window_chrome_channel;
namespace glib = lumarex::glib;

namespace {

// Builds the state message from live GTK settings and the tracked geometry. Without a custom frame
// the button list stays empty and the side is "none", since the window manager draws the buttons
// then.
Value window_chrome_state(const ApplicationState& state) {
  lumarex::runner::CaptionButtons buttons;
  if (state.chrome.customFrame && state.window) {
    glib::Chars layout;
    // The property comes back as a newly allocated string that the handle frees. It may be null,
    // which parseDecorationLayout takes as the default layout.
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(state.window)), "gtk-decoration-layout", layout.out(), nullptr);
    buttons = lumarex::runner::parseDecorationLayout(layout.get());
  }
  ValueList names;
  for (const auto& name : buttons.buttons) names.emplace_back(name);
  bool active = state.window && gtk_window_is_active(state.window);
  // window_state_event_cb leaves maximized as it was while the window is full screen, so the
  // message masks it: a maximized window gone full screen is reported as full screen only.
  const auto& geometry = state.geometry;
  namespace key = channel::state;
  return Value::map({
      {key::kCustomFrame, state.chrome.customFrame},
      {key::kButtonSide, buttons.side},
      {key::kNativeButtons, false},
      {key::kButtonsInset, 0.0},
      {key::kButtons, Value(std::move(names))},
      {key::kFullScreen, geometry.fullscreen},
      {key::kMaximized, geometry.maximized && !geometry.fullscreen},
      {key::kActive, active},
      {key::kTranslucencyAvailable, false},
  });
}

// Opens the window manager's menu with the stored press as its trigger. False means there is no
// window, no press yet or no GDK window, or that the windowing system could not show the menu.
bool window_chrome_show_menu(ApplicationState& state) {
  if (!state.window || !state.chrome.lastPress) return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(state.window));
  if (!gdkWindow) return false;
  return gdk_window_show_window_menu(gdkWindow, state.chrome.lastPress.get());
}

void toggle_maximize(ApplicationState& state) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(state.window));
  // Asks the GDK window and not state.geometry, which keeps the earlier maximized value during
  // full screen.
  if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_MAXIMIZED)) {
    gtk_window_unmaximize(state.window);
  } else {
    gtk_window_maximize(state.window);
  }
}

// The request arrives over the channel after the press itself was handled, so the drag starts from
// the stored copy: its button, root position and time tell the window manager which press it
// continues.
void start_drag(ApplicationState& state) {
  auto& chrome = state.chrome;
  // pressCanDrag is cleared when button 1 is released, so a late request does not start a move
  // with no button held.
  if (!state.window || !chrome.lastPress || !chrome.pressCanDrag) return;
  const GdkEventButton& press = chrome.lastPress->button;
  gtk_window_begin_move_drag(state.window, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  if (chrome.lastPressTarget) {
    // The window manager takes over the pointer during the move, so the pressed widget may not see
    // the real release. It gets one made from the press, with button 1 marked as held, as a real
    // release event has it.
    lumarex::gdk::Event release(gdk_event_copy(chrome.lastPress.get()));
    release->type = GDK_BUTTON_RELEASE;
    release->button.state = static_cast<GdkModifierType>(release->button.state | GDK_BUTTON1_MASK);
    // This emits "event" again, so window_chrome_event_hook can run inside the call. Its release
    // branch leaves the stored press and target alone, so both stay valid here.
    gtk_widget_event(chrome.lastPressTarget.get(), release.get());
    chrome.pressCanDrag = false;
  }
}

void title_bar_double_click(ApplicationState& state) {
  glib::Chars action;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(state.window)), "gtk-titlebar-double-click", action.out(), nullptr);
  // An unset action counts as maximize. The prefix also takes in values such as
  // "toggle-maximize-vertically", which maximize the window in both directions here. A value
  // matching no branch, such as "none", does nothing.
  if (!action || g_str_has_prefix(action.get(), "toggle-maximize")) {
    toggle_maximize(state);
  } else if (g_strcmp0(action.get(), "minimize") == 0) {
    gtk_window_iconify(state.window);
  } else if (g_strcmp0(action.get(), "lower") == 0) {
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(state.window))) gdk_window_lower(gdkWindow);
  } else if (g_strcmp0(action.get(), "menu") == 0) {
    window_chrome_show_menu(state);
  }
}

void window_chrome_method_call_cb(const MethodCall& call, MethodResultHandle result, ApplicationState& state) {
  // The window is freed with its destruction; calls still on their way then
  // find no window.
  if (!state.window || state.windowGone) {
    result.success();
    return;
  }
  const std::string& m = call.method;
  if (m == channel::kGetState) {
    Value current = window_chrome_state(state);
    // Remembers what the app was told, so window_chrome_send_state next sends only a state that
    // differs.
    state.chrome.lastSentState = current;
    result.success(current);
  } else if (m == channel::kStartDrag) {
    // The reply does not tell whether a drag began: start_drag returns quietly when no usable
    // press is stored.
    start_drag(state);
    result.success();
  } else if (m == channel::kTitleBarDoubleClick) {
    title_bar_double_click(state);
    result.success();
  } else if (m == channel::kMinimize) {
    gtk_window_iconify(state.window);
    result.success();
  } else if (m == channel::kToggleMaximize) {
    toggle_maximize(state);
    result.success();
  } else if (m == channel::kClose) {
    // Answer first: closing may end the process before a later reply.
    result.success();
    // Closing this way goes through "delete-event", so window_delete_event_cb still gets to save
    // the geometry.
    gtk_window_close(state.window);
  } else if (m == channel::kShowSystemMenu) {
    result.success(window_chrome_show_menu(state));
  } else if (m == channel::kSetAppearance) {
    // A missing argument, one that is not a string and any other text all turn the dark preference
    // off.
    const Value* brightness = call.arguments.find(channel::kBrightness);
    const auto* text = brightness ? brightness->getIf<std::string>() : nullptr;
    gboolean dark = text && *text == channel::kDark;
    g_object_set(gtk_widget_get_settings(GTK_WIDGET(state.window)), "gtk-application-prefer-dark-theme", dark, nullptr);
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace

void window_chrome_install(MyApplication* self) {
  ApplicationState& state = *self->state;
  // The channel is the state's and goes before it.
  state.windowChromeChannel = std::make_unique<MethodChannel>(state.view->messenger(), channel::kName);
  state.windowChromeChannel->setMethodCallHandler([&state](const MethodCall& call, MethodResultHandle result) {
    window_chrome_method_call_cb(call, std::move(result), state);
  });
}

// Window events, layout changes and focus changes all lead here, and many leave the message as it
// was, so equal states are dropped.
void window_chrome_send_state(MyApplication* self) {
  ApplicationState* state = self->state;
  // The window's signals are connected before window_chrome_install runs, so an early event can
  // find no channel yet.
  if (!state || !state->windowChromeChannel || state->windowGone) return;
  Value current = window_chrome_state(*state);
  if (state->chrome.lastSentState == current) return;
  state->chrome.lastSentState = current;
  state->windowChromeChannel->invokeMethod(channel::kStateChanged, current);
}

// Keeps the latest button press inside the window for start_drag and the window menu. It returns
// TRUE on each path, because FALSE would remove the hook for good.
gboolean window_chrome_event_hook(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer data) {
  ApplicationState* state = MY_APPLICATION(data)->state;
  if (!state || n_values < 2 || !state->window || state->windowGone) return TRUE;
  // The first value is the widget that emits the signal and the second is the event.
  if (!G_VALUE_HOLDS(&values[0], GTK_TYPE_WIDGET) || !G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT)) return TRUE;
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_get_boxed(&values[1]));
  if (!widget || !event) return TRUE;
  // GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS drop out here, so a double click leaves the plain
  // press before it stored.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  if (gtk_widget_get_toplevel(widget) != GTK_WIDGET(state->window)) return TRUE;
  auto& chrome = state->chrome;
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button.button == 1) chrome.pressCanDrag = false;
    return TRUE;
  }
  // GTK passes an unhandled press from the widget up through its parents, and each of them emits
  // the signal. The first one seen is kept: a repeat with the same time, button and root position
  // must not swap the target for a container or set pressCanDrag again after a drag.
  if (chrome.lastPress && chrome.lastPress->button.time == event->button.time &&
      chrome.lastPress->button.button == event->button.button &&
      chrome.lastPress->button.x_root == event->button.x_root &&
      chrome.lastPress->button.y_root == event->button.y_root) {
    return TRUE;
  }
  chrome.forgetPress();
  // The event belongs to the emission, so a copy is stored. The widget is retained, as it might
  // otherwise be gone by the time a drag request uses it.
  chrome.lastPress.reset(gdk_event_copy(event));
  chrome.lastPressTarget = glib::retain(widget);
  chrome.pressCanDrag = event->button.button == 1;
  return TRUE;
}

// Does not read the new layout itself; window_chrome_state fetches the setting afresh.
void window_chrome_layout_changed_cb(GObject*, GParamSpec*, gpointer data) {
  window_chrome_send_state(MY_APPLICATION(data));
}

void window_chrome_active_changed_cb(GObject*, GParamSpec*, gpointer data) {
  window_chrome_send_state(MY_APPLICATION(data));
}
