// Unsigned byte routes for the HTTP client's own streamed exchanges: a PUT
// that stores its body under a name, a GET that serves it, and a GET that
// redirects to it. The sync routes sign their addresses; these do not, so
// a test can reach the streamed path without an upload session.
#include <httplib.h>

#include <regex>

#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

bool plainName(const std::string& name) {
  static const std::regex pattern("[A-Za-z0-9_-]{1,64}");
  return std::regex_match(name, pattern);
}

std::filesystem::path fileOf(TestService& service, const std::string& name) {
  return service.blobDir() / ("plain-" + name);
}

StreamedReply putBytes(TestService& service, StreamedRequest& call) {
  const std::string name = call.params["name"];
  if (!plainName(name)) return StreamedReply{errorReply(400, "Not a plain name.")};
  if (call.chunked) return StreamedReply{errorReply(400, "Chunked bodies are not accepted.")};
  if (!call.declaredLength) return StreamedReply{errorReply(411, "A Content-Length is required.")};
  const BodyReceipt receipt = call.receive(fileOf(service, name));
  if (!receipt.complete) return StreamedReply{errorReply(400, "The body ended early.")};
  Json body = Json::object();
  body["bytes"] = receipt.bytes;
  body["sha256"] = receipt.sha256;
  return StreamedReply{Reply{200, "application/json", body.dump(), {}}};
}

StreamedReply getBytes(TestService& service, StreamedRequest& call) {
  const std::string name = call.params["name"];
  if (!plainName(name) || !std::filesystem::is_regular_file(fileOf(service, name))) {
    return StreamedReply{notFound()};
  }
  StreamedReply reply;
  reply.file = fileOf(service, name);
  return reply;
}

}  // namespace

void registerPlainByteRoutes(TestService& service) {
  service.site().addStreamed("PUT", "/bytes/{name}",
                             [&service](StreamedRequest& call) { return putBytes(service, call); });
  service.site().addStreamed("GET", "/bytes/{name}",
                             [&service](StreamedRequest& call) { return getBytes(service, call); });
  service.site().add("GET", "/moved/{name}", Access::open, [](RouteRequest& call) {
    return Reply{302, "text/plain", {}, {{"Location", "/bytes/" + call.params["name"]}}};
  });
}

}  // namespace lumarex::test_service
