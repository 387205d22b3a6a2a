#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/method_channel.hpp"
#include "engine/value.hpp"
#include "engine/view/engine_view.hpp"
#include "engine/view/gtk_handles.hpp"

namespace lumarex::runner {

// The window geometry the window-state file keeps, and what the window
// shows now.
struct WindowGeometryState {
  gint32 x = 0;
  gint32 y = 0;
  gint32 width = 1280;
  gint32 height = 720;
  bool hasPosition = false;
  bool maximized = false;
  bool fullscreen = false;
  bool tiled = false;
  // Whether the window has just left a maximized, full-screen or tiled state
  // without a configure event since. Window managers may report the normal
  // state a moment before they restore the normal size (or maximize again,
  // when leaving full screen); the size of that moment is not the window's
  // normal size.
  bool leavingFilled = false;
  // The save that waits for changes to settle.
  glib::SourceId saveSource;
  // The file's text as last read or written, so that an unchanged state is
  // not written again.
  glib::Chars lastStateText;
};

// The frame an app draws itself: the last button press in the window (for a
// window drag or the window menu) and the state last sent to the app.
struct ChromeState {
  bool customFrame = false;
  gdk::Event lastPress;
  glib::Object<GtkWidget> lastPressTarget;
  bool pressCanDrag = false;
  glib::EmissionHook eventHook;
  glib::SignalHandler decorationLayoutChanged;
  std::optional<engine::Value> lastSentState;

  void forgetPress() {
    lastPress.reset();
    lastPressTarget.reset();
    pressCanDrag = false;
  }
};

// Everything the runner's application holds. Members are released in
// reverse order: the backstop and the channels before the view they talk
// through, the view last.
struct ApplicationState {
  glib::Strv arguments;
  // The route the app is asked to start on ("--route="); never logged.
  std::optional<std::string> initialRoute;
  // Owned by GTK as a toplevel; not to be touched once `windowGone`.
  GtkWindow* window = nullptr;
  bool windowGone = false;
  // The app library could not be started; the process ends with status 1.
  bool appFailed = false;

  // The engine that hosts the app library.
  std::unique_ptr<engine::EngineView> view;
  ChromeState chrome;
  WindowGeometryState geometry;
  std::unique_ptr<engine::MethodChannel> externalMediaChannel;
  std::unique_ptr<engine::MethodChannel> wallpaperChannel;
  std::unique_ptr<engine::MethodChannel> windowChromeChannel;
  glib::SourceId firstFrameBackstop;
};

}  // namespace lumarex::runner
