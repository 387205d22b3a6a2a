// The runner's ends of the wallpaper and external-media channels.
#include "engine/channels/external_media_channel.hpp"
#include "engine/channels/wallpaper_channel.hpp"
#include "engine/method_channel.hpp"
#include "engine/view/engine_view.hpp"
#include "runner/application_state.hpp"
#include "runner/my_application.hpp"

using lumarex::engine::MethodCall;
using lumarex::engine::MethodChannel;
using lumarex::engine::MethodResultHandle;
using lumarex::engine::Value;
using lumarex::runner::ApplicationState;
namespace external_media = lumarex::engine::external_media_channel;
namespace wallpaper = lumarex::engine::wallpaper_channel;

namespace {

// Reports the monitor in device pixels: 1920x1080 application pixels at scale 2 give 3840x2160.
// With no display or no monitor both sizes stay 0.
Value wallpaper_description(const ApplicationState& state) {
  // A destroyed window must not be asked for its display, so the default display stands in before
  // the window exists and after it is gone.
  GdkDisplay* display =
      state.window && !state.windowGone ? gtk_widget_get_display(GTK_WIDGET(state.window)) : gdk_display_get_default();
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, as on Wayland; the first one listed then stands in.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle geometry;
      gdk_monitor_get_geometry(monitor, &geometry);
      int scale = gdk_monitor_get_scale_factor(monitor);
      // Widened before the multiplication, so the product is computed in 64 bits.
      width = std::int64_t{geometry.width} * scale;
      height = std::int64_t{geometry.height} * scale;
    }
  }
  return Value::map({{wallpaper::kMode, wallpaper::kInAppCrop},
                     {wallpaper::kScreenWidth, width},
                     {wallpaper::kScreenHeight, height}});
}

void wallpaper_method_call_cb(const MethodCall& call, MethodResultHandle result, const ApplicationState& state) {
  if (call.method == wallpaper::kDescribe) {
    result.success(wallpaper_description(state));
  } else {
    result.notImplemented();
  }
}

// Both known calls get an empty success, since this end keeps no list of files; paths go out
// through external_media_send_opened.
void external_media_method_call_cb(const MethodCall& call, MethodResultHandle result) {
  if (call.method == external_media::kTakePending || call.method == external_media::kRelease) {
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace

// Needs state.view, whose messenger both channels use, so activation calls it after the view is
// made.
void media_channels_install(MyApplication* self) {
  ApplicationState& state = *self->state;
  // The channels are the state's and go before it: their handlers may hold it.
  state.externalMediaChannel = std::make_unique<MethodChannel>(state.view->messenger(), external_media::kName);
  state.externalMediaChannel->setMethodCallHandler([](const MethodCall& call, MethodResultHandle result) {
    external_media_method_call_cb(call, std::move(result));
  });
  state.wallpaperChannel = std::make_unique<MethodChannel>(state.view->messenger(), wallpaper::kName);
  state.wallpaperChannel->setMethodCallHandler([&state](const MethodCall& call, MethodResultHandle result) {
    wallpaper_method_call_cb(call, std::move(result), state);
  });
}

void external_media_send_activated(MyApplication* self) {
  if (self->state->externalMediaChannel) self->state->externalMediaChannel->invokeMethod(external_media::kActivated);
}

// Sends one message per file, in the given order. The channel is missing until activation has
// installed it, which is why my_application_open activates first.
void external_media_send_opened(MyApplication* self, GFile** files, gint n_files) {
  MethodChannel* channel = self->state->externalMediaChannel.get();
  if (!channel) return;
  for (gint i = 0; i < n_files; ++i) {
    lumarex::glib::Chars path(g_file_get_path(files[i]));
    // A GFile without a local path, as a web address may give, yields null here and is skipped.
    if (!path) continue;
    channel->invokeMethod(external_media::kOpened,
                          Value::map({{external_media::kPath, path.get()}, {external_media::kHoldsOriginal, true}}));
  }
}
