/*
 * Turns C calls through the host table into calls on a C++ messenger and on the owner's callbacks.
 * The table functions find their Impl through the LumarexHost pointer, except respond, which works
 * from the pending reply alone. Payloads are copied on the way out, and user data is tied to the
 * lifetime of the callback that needs it. The table points into the Impl, so it must not be used
 * to reach the host once the bridge is gone.
 */
#include "engine/host_bridge.hpp"

struct LumarexHost {
  lumarex::engine::HostBridge::Impl* impl;
};

struct LumarexPendingReply {
  lumarex::engine::BinaryResponse response;
};

namespace lumarex::engine {

namespace {

// Calls `destroy` on `user_data` exactly once, whether the reply comes or not.
struct UserData {
  void* data;
  LumarexDestroyFn destroy;
  UserData(void* d, LumarexDestroyFn fn) : data(d), destroy(fn) {}
  UserData(const UserData&) = delete;
  UserData& operator=(const UserData&) = delete;
  ~UserData() {
    if (destroy) destroy(data);
  }
};

// The pointers borrow from `items`, which must outlive the result unchanged. Two strings give
// three entries, the last null; an empty list gives just the null.
std::vector<const char*> nullTerminated(const std::vector<std::string>& items) {
  std::vector<const char*> out;
  for (const auto& item : items) out.push_back(item.c_str());
  out.push_back(nullptr);
  return out;
}

}  // namespace

struct HostBridge::Impl {
  BinaryMessenger& appSide;
  Services services;
  std::vector<const char*> arguments;
  std::vector<const char*> languages;
  // The table hands out this member's address, so an Impl must stay where it was built.
  LumarexHost host{this};

  // Members are built in declaration order, so the pointer arrays are taken from the strings
  // already moved into `services`, not from the parameter.
  Impl(BinaryMessenger& messenger, Services s)
      : appSide(messenger),
        services(std::move(s)),
        arguments(nullTerminated(services.arguments)),
        languages(nullTerminated(services.preferredLanguages)) {}

  static Impl& of(LumarexHost* host) { return *host->impl; }

  static void send(LumarexHost* host, const char* channel, const uint8_t* data, size_t size, LumarexReplyFn reply,
                   void* userData, LumarexDestroyFn destroy) {
    Bytes message(data, data + size);
    if (!reply) {
      // With no reply to wait for, the user data is destroyed when this scope ends, after the
      // send.
      UserData drop(userData, destroy);
      of(host).appSide.send(channel, std::move(message));
      return;
    }
    // The callback shares ownership, as a std::function may be copied; `destroy` runs when the
    // last copy goes, even if no reply came.
    auto holder = std::make_shared<UserData>(userData, destroy);
    of(host).appSide.send(channel, std::move(message),
                          [reply, holder](Bytes answer) { reply(answer.data(), answer.size(), holder->data); });
  }

  static void setHandler(LumarexHost* host, const char* channel, LumarexMessageFn handler, void* userData,
                         LumarexDestroyFn destroy) {
    if (!handler) {
      UserData drop(userData, destroy);
      of(host).appSide.setMessageHandler(channel, nullptr);
      return;
    }
    // Replacing or removing the handler releases this holder, which is what calls `destroy` on the
    // old user data.
    auto holder = std::make_shared<UserData>(userData, destroy);
    of(host).appSide.setMessageHandler(channel, [handler, holder](Bytes message, BinaryResponse response) {
      // A one-way message comes with an already answered response.
      auto* pending = response.answered() ? nullptr : new LumarexPendingReply{std::move(response)};
      handler(message.data(), message.size(), pending, holder->data);
    });
  }

  // Touches nothing of the host: an answer may come after the host is gone.
  static void respond(LumarexHost*, LumarexPendingReply* pending, const uint8_t* data, size_t size) {
    if (!pending) return;
    // Size 0 makes an empty answer, which callers read as "not implemented".
    pending->response.send(Bytes(data, data + size));
    delete pending;
  }

  static void setRootWidget(LumarexHost* host, void* widget) {
    if (of(host).services.setRootWidget) of(host).services.setRootWidget(widget);
  }
  static const char* const* argumentsOf(LumarexHost* host) { return of(host).arguments.data(); }
  static const char* assetDir(LumarexHost* host) { return of(host).services.assetDir.c_str(); }
  static const char* const* languagesOf(LumarexHost* host) { return of(host).languages.data(); }
  static const char* initialRouteName(LumarexHost* host) {
    const auto& route = of(host).services.initialRouteName;
    // Null means no route was given; a route that is present but empty still yields a pointer.
    return route ? route->c_str() : nullptr;
  }
  static void requestQuit(LumarexHost* host) {
    if (of(host).services.requestQuit) of(host).services.requestQuit();
  }
};

HostBridge::HostBridge(BinaryMessenger& appSide, Services services)
    : impl_(std::make_unique<Impl>(appSide, std::move(services))) {
  table_.abi_version = LUMAREX_HOST_ABI_VERSION;
  table_.table_size = sizeof(LumarexHostTable);
  table_.host = &impl_->host;
  table_.send = &Impl::send;
  table_.set_handler = &Impl::setHandler;
  table_.respond = &Impl::respond;
  table_.set_root_widget = &Impl::setRootWidget;
  table_.arguments = &Impl::argumentsOf;
  table_.asset_dir = &Impl::assetDir;
  table_.preferred_languages = &Impl::languagesOf;
  table_.request_quit = &Impl::requestQuit;
  table_.initial_route_name = &Impl::initialRouteName;
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
HostBridge::~HostBridge() = default;

}  // namespace lumarex::engine
