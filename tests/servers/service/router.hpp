#pragma once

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

// Routes under one path prefix, matched by method and by path segments where
// "{name}" matches any one segment.
class Router {
 public:
  explicit Router(std::string prefix) : prefix_(std::move(prefix)) {}

  void add(const std::string& method, const std::string& pattern, Access access, RouteHandler handler);

  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Access access = Access::open;
    RouteHandler handler;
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

 private:
  std::string prefix_;
  std::vector<Route> routes_;
};

}  // namespace lumarex::test_service
