/*
 * Opens libmpv at run time and fills one process-wide table with its functions. The table is
 * handed out only when every lookup succeeded, so callers check the one returned pointer and not
 * each entry. The first call does the work, and its result, good or bad, stands for the rest of
 * the process.
 */
#include "media/video/mpv_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace lumarex {
namespace {

// The client API this code is written against (its major version 2).
constexpr const char* kLibraryName = "libmpv.so.2";

// Function is deduced from the table's field, so each address is cast to the signature declared in
// the mpv headers.
template <typename Function>
bool resolve(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

// The chain stops at the first missing name and leaves later fields null, so a false result means
// the table must not be used.
bool resolveAll(void* library, MpvLibrary& mpv) {
  return resolve(library, "mpv_client_api_version", mpv.client_api_version) &&
         resolve(library, "mpv_command_async", mpv.command_async) &&
         resolve(library, "mpv_command_ret", mpv.command_ret) && resolve(library, "mpv_create", mpv.create) &&
         resolve(library, "mpv_destroy", mpv.destroy) && resolve(library, "mpv_error_string", mpv.error_string) &&
         resolve(library, "mpv_free", mpv.free) && resolve(library, "mpv_free_node_contents", mpv.free_node_contents) &&
         resolve(library, "mpv_get_property_string", mpv.get_property_string) &&
         resolve(library, "mpv_get_time_us", mpv.get_time_us) && resolve(library, "mpv_initialize", mpv.initialize) &&
         resolve(library, "mpv_observe_property", mpv.observe_property) &&
         resolve(library, "mpv_render_context_create", mpv.render_context_create) &&
         resolve(library, "mpv_render_context_free", mpv.render_context_free) &&
         resolve(library, "mpv_render_context_get_info", mpv.render_context_get_info) &&
         resolve(library, "mpv_render_context_render", mpv.render_context_render) &&
         resolve(library, "mpv_render_context_report_swap", mpv.render_context_report_swap) &&
         resolve(library, "mpv_render_context_set_update_callback", mpv.render_context_set_update_callback) &&
         resolve(library, "mpv_render_context_update", mpv.render_context_update) &&
         resolve(library, "mpv_request_log_messages", mpv.request_log_messages) &&
         resolve(library, "mpv_set_option_string", mpv.set_option_string) &&
         resolve(library, "mpv_set_property_async", mpv.set_property_async) &&
         resolve(library, "mpv_set_wakeup_callback", mpv.set_wakeup_callback) &&
         resolve(library, "mpv_terminate_destroy", mpv.terminate_destroy) &&
         resolve(library, "mpv_wait_event", mpv.wait_event);
}

}  // namespace

const MpvLibrary* loadMpvLibrary() {
  // Loaded for the process and never closed: players, their threads and
  // libmpv's own may run until the process ends.
  static std::once_flag once;
  static MpvLibrary mpv;
  static bool loaded = false;
  std::call_once(once, [] {
    // RTLD_NOW binds all undefined symbols at once, so an unmet dependency fails here and not in
    // the middle of playback; RTLD_LOCAL keeps libmpv's symbols out of the lookups of libraries
    // loaded later.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    // A plain return still completes the call_once, so a missing library is not looked for again.
    if (library == nullptr) return;
    loaded = resolveAll(library, mpv);
  });
  // Reading the flag without a lock is sound because call_once returns only after the first run
  // has finished writing.
  return loaded ? &mpv : nullptr;
}

}  // namespace lumarex
