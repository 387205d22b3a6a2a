#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The most of an answer the client holds: nothing it reads whole comes near
// it, and it bounds what a broken peer can make us hold.
inline constexpr std::size_t kMaxHttpAnswerBytes = 32 * 1024 * 1024;

// Which schemes a request and every redirect it follows may use.
enum class HttpSchemes {
  httpsOnly,
  // Plain http as well: for the tests' loopback servers, and for a storage
  // server of the user's own whose address is http (requireStorageUrl).
  httpAndHttps,
};

// Redirects a request follows: none unless asked for, and only over its
// schemes. A request that carries an "Authorization" header follows none.
struct HttpRedirectPolicy {
  int maxRedirects = 0;
  HttpSchemes schemes = HttpSchemes::httpsOnly;
  bool operator==(const HttpRedirectPolicy&) const = default;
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
  HttpRedirectPolicy redirects;
  // A larger answer body fails as HttpFailure::tooLarge, ended as soon as
  // it passes this size; never more than kMaxHttpAnswerBytes.
  std::size_t maxAnswerBytes = kMaxHttpAnswerBytes;
  // A failure answer (a status outside 200 to 299) larger than this, or than
  // the answer limit, is not read to its end: the exchange answers its
  // status with the body read so far and `bodyCut` set. None: failure
  // answers are read like any other.
  std::optional<std::size_t> maxFailureAnswerBytes;
  // The answer ends after the chunk that takes its body past this many
  // bytes, whatever its status: the exchange answers the status with what
  // arrived and `bodyCut` set, and the connection is dropped. None: read to
  // its end.
  std::optional<std::size_t> stopAfterBytes;
  // Set by the sender to end the request early: it then fails as
  // HttpFailure::cancelled within about a second. None: runs to its end.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpResponse {
  int status = 0;
  std::string body;
  // The body is only the start of the answer: a failure answer that was
  // too large, or one ended at the request's `stopAfterBytes`.
  bool bodyCut = false;
  // The header lines of the final answer, names as sent, in order.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header named `name` (any case); none if absent.
  std::optional<std::string> header(std::string_view name) const;
};

// Why no answer arrived.
enum class HttpFailure {
  timedOut,     // the whole exchange took longer than its time-out
  unreachable,  // name lookup, connection, TLS, sending or receiving failed
  tooLarge,     // the answer was larger than the request accepts
  closed,       // the client was closed while the request ran, or before
  refused,      // the request was refused before anything was sent
  cancelled,    // the sender ended the request (HttpRequest::cancel)
};

// One streamed exchange (HttpClient::transfer): a body sent from a file
// descriptor with an exact length, or an answer body written into one. The
// descriptors stay the caller's; they are only read or written.
struct HttpTransferRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // PUT (or another method with a body): exactly `uploadLength` bytes are
  // read from `uploadFd`, from its start; never chunked.
  int uploadFd = -1;
  std::uint64_t uploadLength = 0;
  // GET: a successful answer's body is written to `downloadFd`; more than
  // `maxDownloadBytes` fails as HttpFailure::tooLarge.
  int downloadFd = -1;
  std::optional<std::uint64_t> maxDownloadBytes;
  // For the whole exchange; connecting alone may take 30 s at most.
  std::chrono::milliseconds timeout{600'000};
  std::chrono::milliseconds connectTimeout{30'000};
  // Bytes per second; none or below 1: as fast as the peer takes them.
  std::optional<std::int64_t> bytesPerSecond;
  // The schemes the exchange may use (it never follows a redirect).
  HttpSchemes schemes = HttpSchemes::httpsOnly;
  // Called on the HTTP thread after every chunk of body bytes, with the
  // bytes just read from `uploadFd` or written to `downloadFd`, in order.
  std::function<void(std::string_view bytes)> onChunk;
  // Set by the sender to end the exchange: it fails as HttpFailure::cancelled.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpTransferResult {
  int status = 0;
  // Body bytes sent from, or written to, the descriptor.
  std::uint64_t bytes = 0;
  // The start of a failure answer (a status outside 200 to 299), at most
  // 64 KiB; never written to the descriptor.
  std::string failureBody;
  std::vector<std::pair<std::string, std::string>> headers;
};

class HttpError : public std::runtime_error {
 public:
  HttpError(HttpFailure kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  HttpFailure kind() const noexcept { return kind_; }

 private:
  HttpFailure kind_;
};

}  // namespace lumarex
