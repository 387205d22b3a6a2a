#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace lumarex {

// libmpv's entry points, loaded when a player is first needed rather than
// with the app: the library and the codecs it pulls in take longer to load
// than the rest of the first window, and many sessions play no video.
struct MpvLibrary {
  decltype(&::mpv_client_api_version) client_api_version = nullptr;
  decltype(&::mpv_command_async) command_async = nullptr;
  decltype(&::mpv_command_ret) command_ret = nullptr;
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_destroy) destroy = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_free) free = nullptr;
  decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
  decltype(&::mpv_get_property_string) get_property_string = nullptr;
  decltype(&::mpv_get_time_us) get_time_us = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_render_context_create) render_context_create = nullptr;
  decltype(&::mpv_render_context_free) render_context_free = nullptr;
  decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
  decltype(&::mpv_render_context_render) render_context_render = nullptr;
  decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&::mpv_render_context_update) render_context_update = nullptr;
  decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_set_property_async) set_property_async = nullptr;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
};

// Loads libmpv once for the process (any thread; a second caller waits for
// the first) and returns its entry points, or null when the library or one
// of them is missing. The library stays loaded until the process ends.
const MpvLibrary* loadMpvLibrary();

}  // namespace lumarex
