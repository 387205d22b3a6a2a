#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "service/test_service.hpp"

// Pictures on the test service's own origin, for the remote image tests:
// "/pictures/<name>" serves the file of that name as "image/jpeg",
// whatever its bytes are. Add the route before the service starts.
namespace lumarex::testing {

inline std::filesystem::path pictureFile(const test_service::TestService& service, const std::string& name) {
  return service.blobDir() / ("picture-" + name);
}

inline void addPictureRoute(test_service::TestService& service) {
  service.site().addStreamed("GET", "/pictures/{name}", [&service](test_service::StreamedRequest& call) {
    const std::filesystem::path file = pictureFile(service, call.params["name"]);
    if (!std::filesystem::is_regular_file(file)) return test_service::StreamedReply{test_service::notFound()};
    test_service::StreamedReply reply;
    reply.file = file;
    reply.fileContentType = "image/jpeg";
    return reply;
  });
}

// Serves `bytes` at "/pictures/<name>" from now on.
inline void servePicture(const test_service::TestService& service, const std::string& name, const std::string& bytes) {
  std::ofstream out(pictureFile(service, name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string pictureUrl(const test_service::TestService& service, const std::string& name) {
  return service.origin() + "/pictures/" + name;
}

// The HTTP client's endpoint for the service, trusting its CA.
inline ServiceEndpoint pictureEndpoint(const test_service::TestService& service) {
  return ServiceEndpoint(service.origin(), TrustedTestOrigin{*originOf(service.origin()), service.caFile()});
}

}  // namespace lumarex::testing
