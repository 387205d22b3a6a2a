#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::test_service {

// What came back on one HTTPS connection, byte for byte.
struct RawAnswer {
  bool connected = false;  // TCP and TLS (with the CA checked) succeeded
  std::string error;       // why the exchange ended early, when it did
  int status = 0;          // 0: no status line arrived
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::size_t> contentLength;

  std::optional<std::string> header(const std::string& name) const;
  bool truncated() const { return contentLength && body.size() < *contentLength; }
};

// Sends one request with "Connection: close" to 127.0.0.1:port, trusting only
// the given CA, and reads until the server closes. No retries, no parsing
// beyond the status line and headers: a fault must look to this client
// exactly as it left the server.
RawAnswer rawHttps(int port, const std::filesystem::path& caFile, const std::string& method, const std::string& path,
                   const std::string& body = {}, const std::string& token = {});

// Sends `request` exactly as given (head and body, as many bytes as it
// holds) and reads until the server closes. With `endEarly` the client
// closes its side right after sending, as a sender that dies mid-body would.
RawAnswer rawHttpsExchange(int port, const std::filesystem::path& caFile, const std::string& request,
                           bool endEarly = false);

// Runs curl with --cacert and answers the status and body. `json` is sent
// as the body with the JSON content type when not empty.
struct CurlAnswer {
  int status = 0;
  std::string body;
};
CurlAnswer curl(const std::filesystem::path& caFile, const std::string& method, const std::string& url,
                const std::string& json = {}, const std::string& token = {});
// Runs curl with --cacert and the given further arguments (before the URL).
CurlAnswer curlWith(const std::filesystem::path& caFile, const std::string& url, std::vector<std::string> arguments);

}  // namespace lumarex::test_service
