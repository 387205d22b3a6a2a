/*
 * Wraps the host's C function table in C++ types and routes channel messages through it. AppHost
 * checks the table before building the messenger over it, and the table has to outlive both.
 * Callbacks cross the C boundary as a plain function, a heap object and a deleter. appMessenger()
 * looks up the current host at each use and, without one, answers calls with empty bytes from the
 * GLib main loop.
 */
#include "engine/app_host.hpp"

#include <glib.h>

#include <stdexcept>

namespace lumarex::engine {

namespace {

// Not owned: setCurrent stores the bare pointer, and the host's destructor clears it.
AppHost* currentHost = nullptr;

// Copies a list that ends with a null pointer; a null list gives an empty vector.
std::vector<std::string> toStrings(const char* const* items) {
  std::vector<std::string> out;
  for (; items && *items; ++items) out.emplace_back(*items);
  return out;
}

// F must be the exact type behind the pointer, since the cast from void* checks nothing.
template <typename F>
void deleteAs(void* data) {
  delete static_cast<F*>(data);
}

class TableMessenger : public BinaryMessenger {
 public:
  explicit TableMessenger(const LumarexHostTable* table) : table_(table) {}

  void send(const std::string& channel, Bytes message, BinaryReplyCallback reply) override {
    if (!reply) {
      table_->send(table_->host, channel.c_str(), message.data(), message.size(), nullptr, nullptr, nullptr);
      return;
    }
    // A lambda passed as a C function pointer cannot capture, so the callback travels on the heap
    // as user data, with deleteAs as its deleter.
    auto* callback = new BinaryReplyCallback(std::move(reply));
    table_->send(
        table_->host, channel.c_str(), message.data(), message.size(),
        [](const uint8_t* data, size_t size, void* userData) {
          (*static_cast<BinaryReplyCallback*>(userData))(Bytes(data, data + size));
        },
        callback, &deleteAs<BinaryReplyCallback>);
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (!handler) {
      table_->set_handler(table_->host, channel.c_str(), nullptr, nullptr, nullptr);
      return;
    }
    struct Installed {
      const LumarexHostTable* table;
      BinaryMessageHandler handler;
    };
    auto* installed = new Installed{table_, std::move(handler)};
    table_->set_handler(
        table_->host, channel.c_str(),
        [](const uint8_t* data, size_t size, LumarexPendingReply* pending, void* userData) {
          auto* self = static_cast<Installed*>(userData);
          BinaryResponse response;
          // Without a pending reply the message is one-way: the response stays empty and sending
          // on it does nothing.
          if (pending) {
            // The answer may come after the table is gone: keep what it needs.
            auto respond = self->table->respond;
            LumarexHost* host = self->table->host;
            response = BinaryResponse(
                [respond, host, pending](Bytes answer) { respond(host, pending, answer.data(), answer.size()); });
          }
          self->handler(Bytes(data, data + size), std::move(response));
        },
        installed, &deleteAs<Installed>);
  }

 private:
  const LumarexHostTable* table_;
};

class NoHostMessenger : public BinaryMessenger {
 public:
  void send(const std::string&, Bytes, BinaryReplyCallback reply) override {
    if (!reply) return;
    auto* callback = new BinaryReplyCallback(std::move(reply));
    // Answering from an idle source means the callback never runs inside send(), so a caller can
    // finish its own setup first.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<BinaryReplyCallback*>(data))(Bytes{});
          // Removing the source after one run also triggers its destroy notify, which frees the
          // callback.
          return G_SOURCE_REMOVE;
        },
        callback, &deleteAs<BinaryReplyCallback>);
  }
  void setMessageHandler(const std::string&, BinaryMessageHandler) override {}
};

}  // namespace

AppHost::AppHost(const LumarexHostTable* table) : table_(table) {
  if (!table) throw std::runtime_error("no host table");
  // The version must match exactly, but the table may be larger than ours, as only a smaller one
  // would lack fields we read.
  if (table->abi_version != LUMAREX_HOST_ABI_VERSION || table->table_size < sizeof(LumarexHostTable)) {
    throw std::runtime_error("the host table is of another version");
  }
  messenger_ = std::make_unique<TableMessenger>(table);
}

AppHost::~AppHost() {
  // Clears the pointer only if it is still ours, so destroying an old host does not uninstall its
  // successor.
  if (currentHost == this) currentHost = nullptr;
}

BinaryMessenger& AppHost::messenger() {
  return *messenger_;
}

void AppHost::setRootWidget(void* widget) {
  table_->set_root_widget(table_->host, widget);
}

std::vector<std::string> AppHost::arguments() const {
  return toStrings(table_->arguments(table_->host));
}

std::string AppHost::assetDir() const {
  const char* dir = table_->asset_dir(table_->host);
  return dir ? dir : "";
}

std::vector<std::string> AppHost::preferredLanguages() const {
  return toStrings(table_->preferred_languages(table_->host));
}

std::optional<std::string> AppHost::initialRouteName() const {
  // This entry may be null in the table and is tested before the call. An empty route is still a
  // route; only null means none.
  const char* route = table_->initial_route_name ? table_->initial_route_name(table_->host) : nullptr;
  if (route == nullptr) return std::nullopt;
  return std::string(route);
}

void AppHost::requestQuit() {
  table_->request_quit(table_->host);
}

AppHost* AppHost::current() {
  return currentHost;
}

void AppHost::setCurrent(AppHost* host) {
  currentHost = host;
}

namespace {

// Resolves the host at every use, so a channel made before the host was
// installed, or kept across hosts (as tests do with fake hosts), never holds
// on to a host that is gone.
class CurrentHostMessenger : public BinaryMessenger {
 public:
  void send(const std::string& channel, Bytes message, BinaryReplyCallback reply) override {
    if (currentHost) {
      currentHost->messenger().send(channel, std::move(message), std::move(reply));
    } else {
      none_.send(channel, std::move(message), std::move(reply));
    }
  }
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    // The handler goes to the host that is current now; a later setCurrent does not carry it over.
    if (currentHost) currentHost->messenger().setMessageHandler(channel, std::move(handler));
  }

 private:
  NoHostMessenger none_;
};

}  // namespace

BinaryMessenger& appMessenger() {
  static CurrentHostMessenger messenger;
  return messenger;
}

}  // namespace lumarex::engine
