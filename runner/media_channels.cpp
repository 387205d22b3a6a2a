// The runner's ends of "lumarex/wallpaper" and "lumarex/external_media".
#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"
#include "runner/my_application.hpp"

using lumarex::engine::MethodCall;
using lumarex::engine::MethodChannel;
using lumarex::engine::MethodResultHandle;
using lumarex::engine::Value;

namespace {

Value wallpaper_description(MyApplication* self) {
  GdkDisplay* display =
      self->window && !self->window_gone ? gtk_widget_get_display(GTK_WIDGET(self->window)) : gdk_display_get_default();
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle geometry;
      gdk_monitor_get_geometry(monitor, &geometry);
      int scale = gdk_monitor_get_scale_factor(monitor);
      width = std::int64_t{geometry.width} * scale;
      height = std::int64_t{geometry.height} * scale;
    }
  }
  return Value::map({{"mode", "inAppCrop"}, {"screenWidth", width}, {"screenHeight", height}});
}

void wallpaper_method_call_cb(const MethodCall& call, MethodResultHandle result, MyApplication* self) {
  if (call.method == "describe") {
    result.success(wallpaper_description(self));
  } else {
    result.notImplemented();
  }
}

void external_media_method_call_cb(const MethodCall& call, MethodResultHandle result, MyApplication*) {
  if (call.method == "takePending" || call.method == "release") {
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace

void media_channels_install(MyApplication* self) {
  self->external_media_channel = new MethodChannel(self->view->messenger(), "lumarex/external_media");
  self->external_media_channel->setMethodCallHandler([self](const MethodCall& call, MethodResultHandle result) {
    external_media_method_call_cb(call, std::move(result), self);
  });
  self->wallpaper_channel = new MethodChannel(self->view->messenger(), "lumarex/wallpaper");
  self->wallpaper_channel->setMethodCallHandler([self](const MethodCall& call, MethodResultHandle result) {
    wallpaper_method_call_cb(call, std::move(result), self);
  });
}

void external_media_send_activated(MyApplication* self) {
  if (self->external_media_channel) self->external_media_channel->invokeMethod("activated");
}

void external_media_send_opened(MyApplication* self, GFile** files, gint n_files) {
  if (!self->external_media_channel) return;
  for (gint i = 0; i < n_files; ++i) {
    gchar* path = g_file_get_path(files[i]);
    if (!path) continue;
    self->external_media_channel->invokeMethod("opened", Value::map({{"path", path}, {"holdsOriginal", true}}));
    g_free(path);
  }
}
