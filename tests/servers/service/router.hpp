#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/replies.hpp"
#include "service/service_state.hpp"

namespace httplib {
struct Request;
}

namespace lumarex::test_service {

// Who may call a route.
enum class Access {
  open,            // no token needed
  signedIn,        // a live bearer token of a verified account
  signedInAnyway,  // a live bearer token, verified or not (the "email_unverified" allow-list)
};

// One call as a route sees it. The dispatcher holds the state's lock while
// the handler runs, so `data` may be read and changed freely.
struct RouteRequest {
  const httplib::Request& http;
  ServiceData& data;
  std::map<std::string, std::string> params;  // "{id}" segments of the pattern
  Json body = Json::object();                 // the JSON object sent; empty for anything else
  Account* account = nullptr;                 // the caller, for signed-in routes
  Session* session = nullptr;
  std::string origin;  // "https://127.0.0.1:<port>", for addresses the answer hands out

  // The body's text under `key`; empty when absent or not a text.
  std::string text(const std::string& key) const;
  bool has(const std::string& key) const { return body.contains(key) && !body[key].is_null(); }
};

using RouteHandler = std::function<Reply(RouteRequest&)>;

// What arrived of a streamed request body.
struct BodyReceipt {
  std::uint64_t bytes = 0;
  std::string sha256;     // lower-case hex of the bytes that arrived
  bool complete = false;  // the whole declared length arrived
};

// One call of a streamed route. It runs without the state's lock: bytes are
// read and written outside it, and the handler takes the lock
// (`ServiceState::with`) only to check and to record.
struct StreamedRequest {
  const httplib::Request& http;
  std::map<std::string, std::string> params;
  std::string origin;
  std::optional<std::uint64_t> declaredLength;  // the Content-Length sent, when one was
  bool chunked = false;                         // sent with Transfer-Encoding
  // PUT only: reads the body into a new file at `file` (mode 0600). A body
  // that ends before its declared length leaves no file behind.
  // A body the handler does not receive is read and thrown away after it.
  std::function<BodyReceipt(const std::filesystem::path& file)> receive;
};

// What a streamed route answers: a reply, or a file served as the body with
// an exact Content-Length.
struct StreamedReply {
  Reply reply;
  std::optional<std::filesystem::path> file;
  std::string fileContentType = "application/octet-stream";
  std::string device;  // the device the call belongs to, for the request log
};

using StreamedHandler = std::function<StreamedReply(StreamedRequest&)>;

// Routes under one path prefix, matched by method and by path segments where
// "{name}" matches any one segment.
class Router {
 public:
  explicit Router(std::string prefix) : prefix_(std::move(prefix)) {}

  void add(const std::string& method, const std::string& pattern, Access access, RouteHandler handler);
  // A route for bytes: no body cap, no state lock, no bearer token (the
  // address it is called on carries its own signature).
  void addStreamed(const std::string& method, const std::string& pattern, StreamedHandler handler);

  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Access access = Access::open;
    RouteHandler handler;
    StreamedHandler streamed;  // set for streamed routes instead of `handler`
  };
  struct Match {
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
  };
  // The route for a path under the prefix. `pathKnown` tells a wrong method
  // (405) from an unknown path (404).
  std::optional<Match> find(const std::string& method, const std::string& path, bool& pathKnown) const;

  const std::string& prefix() const { return prefix_; }
  // True when `path` lies under the prefix; `rest` is then the part after it.
  bool owns(const std::string& path, std::string& rest) const;
  // Regular expressions of the whole paths of the streamed routes of one
  // method, for the HTTP library to hand their bodies over unread.
  std::vector<std::string> streamedPathPatterns(const std::string& method) const;

 private:
  std::string prefix_;
  std::vector<Route> routes_;
};

}  // namespace lumarex::test_service
