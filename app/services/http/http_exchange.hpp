#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumarex {

// The one file part of a multipart form.
struct MultipartFile {
  std::string fieldName;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

// One request of a whole exchange: the answer is read completely.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as the body when set (also on DELETE); never on GET.
  std::optional<std::string> body;
  // Sent as a multipart form instead of `body` when set.
  std::optional<MultipartFile> file;
  // For the whole exchange: connecting, sending and the complete answer.
  std::chrono::milliseconds timeout{30'000};
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

// Why no answer arrived.
enum class HttpFailure {
  timedOut,     // the whole exchange took longer than its time-out
  unreachable,  // name lookup, connection, TLS, sending or receiving failed
  tooLarge,     // the answer was larger than the client accepts
  closed,       // the client was closed while the request ran, or before
  refused,      // the request was refused before anything was sent
};

class HttpError : public std::runtime_error {
 public:
  HttpError(HttpFailure kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  HttpFailure kind() const noexcept { return kind_; }

 private:
  HttpFailure kind_;
};

}  // namespace lumarex
