/* The boundary between the runner and the app library, in plain C so that
 * both sides may be built apart. The runner hands the app library a table of
 * host functions; the app library exports two symbols:
 *
 *   uint32_t lumarex_app_abi_version(void);   must equal LUMAREX_HOST_ABI_VERSION
 *   int lumarex_app_entry(const LumarexHostTable* host);   0 on success
 *
 * The runner calls the entry once, on the main loop, after its own channel
 * handlers are installed. The app library never runs a main loop of its own.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMAREX_HOST_ABI_VERSION 2u

typedef struct LumarexHost LumarexHost;
/* One incoming message waiting for its answer; answered exactly once through
 * `respond` (an empty answer means "not implemented"). */
typedef struct LumarexPendingReply LumarexPendingReply;

typedef void (*LumarexReplyFn)(const uint8_t* data, size_t size, void* user_data);
/* `pending` is NULL for a one-way message. */
typedef void (*LumarexMessageFn)(const uint8_t* data, size_t size, LumarexPendingReply* pending, void* user_data);
typedef void (*LumarexDestroyFn)(void* user_data);

typedef struct LumarexHostTable {
  uint32_t abi_version; /* LUMAREX_HOST_ABI_VERSION */
  uint32_t table_size;  /* sizeof(LumarexHostTable) as the runner knows it */
  LumarexHost* host;

  /* Sends a message on a channel. With a reply function, it is called once,
   * on the main loop, with the reply (size 0 = not implemented); `destroy`
   * is then called on `user_data`. Without, the message is one-way. */
  void (*send)(LumarexHost* host, const char* channel, const uint8_t* data, size_t size, LumarexReplyFn reply,
               void* user_data, LumarexDestroyFn destroy);
  /* Installs (or with a NULL handler removes) the handler of a channel. The
   * previous handler's `destroy` is called on its user data. */
  void (*set_handler)(LumarexHost* host, const char* channel, LumarexMessageFn handler, void* user_data,
                      LumarexDestroyFn destroy);
  /* Answers an incoming message; `pending` is invalid afterwards. */
  void (*respond)(LumarexHost* host, LumarexPendingReply* pending, const uint8_t* data, size_t size);

  /* The app's root widget (a GtkWidget*, floating or not); the host shows it
   * and reports the first frame once it is in place. */
  void (*set_root_widget)(LumarexHost* host, void* widget);
  /* The entry-point arguments: every command-line argument after the program
   * name, NULL-terminated. Owned by the host. */
  const char* const* (*arguments)(LumarexHost* host);
  /* The folder of the shipped assets. Owned by the host. */
  const char* (*asset_dir)(LumarexHost* host);
  /* The user's preferred languages, most wanted first, NULL-terminated. */
  const char* const* (*preferred_languages)(LumarexHost* host);
  /* Asks the host to end the process's main loop. */
  void (*request_quit)(LumarexHost* host);
  /* The route the app was asked to start on (the runner's "--route="), or
   * NULL for none. Owned by the host; never logged by either side. */
  const char* (*initial_route_name)(LumarexHost* host);
} LumarexHostTable;

typedef uint32_t (*LumarexAppAbiVersionFn)(void);
typedef int (*LumarexAppEntryFn)(const LumarexHostTable* host);

#define LUMAREX_APP_ABI_VERSION_SYMBOL "lumarex_app_abi_version"
#define LUMAREX_APP_ENTRY_SYMBOL "lumarex_app_entry"

#ifdef __cplusplus
}
#endif
