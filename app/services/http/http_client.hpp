#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/task.hpp"
#include "services/http/http_exchange.hpp"
#include "services/http/service_endpoint.hpp"

typedef void CURLM;

namespace lumarex {

namespace detail {
struct HttpTransfer;
}

// HTTPS for the whole app: one curl multi handle driven by one thread of its
// own, so any number of requests may wait on the network without holding a
// worker. A request resumes its caller on the context it was sent from (the
// UI thread's loop). The transport rules of `ServiceEndpoint` apply to every
// request: https only, verified peer and host, no redirects, no credentials
// from a netrc file. A request may ask for a few redirects, plain http for a
// loopback test server, or a smaller answer limit (HttpRequest). Requests
// share kept-alive connections; only a GET may be sent twice (curl resends a
// request whose reused connection closed before any answer): any other
// request fails as unreachable instead, or, when it may follow redirects,
// goes out on a connection of its own.
class HttpClient {
 public:
  // Larger answers fail as HttpFailure::tooLarge, whatever a request asks.
  static constexpr std::size_t kMaxAnswerBytes = kMaxHttpAnswerBytes;

  explicit HttpClient(ServiceEndpoint endpoint);
  // Closes the client.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const ServiceEndpoint& endpoint() const { return endpoint_; }

  // Sends `request` and answers its status and whole body, or throws
  // HttpError. A request with an "Authorization" header to any origin but
  // the service's, or one that would follow redirects, is refused before
  // anything is sent. If the awaiting
  // coroutine goes away first, the answer is dropped.
  Task<HttpResponse> send(HttpRequest request);

  // A streamed exchange under the same rules, never following a redirect:
  // uploads from, or downloads into, a file descriptor (see
  // HttpTransferRequest). The answer cap does not apply to the bytes
  // written. Pacing runs on the HTTP thread: a transfer ahead of its rate
  // is paused and resumed by the loop, never slept on. A source that ends
  // before its length fails as HttpFailure::unreachable.
  Task<HttpTransferResult> transfer(HttpTransferRequest request);

  // Ends every running request (they fail with HttpFailure::closed) and the
  // HTTP thread; later requests fail at once. Called by the owner's thread;
  // safe to call twice.
  void close();

  // How many requests are on the network now; for tests.
  std::size_t runningCount();

 private:
  struct Awaiter;
  void submit(std::shared_ptr<detail::HttpTransfer> transfer);
  void run();

  ServiceEndpoint endpoint_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::shared_ptr<detail::HttpTransfer>> incoming_;
  bool closing_ = false;
  std::size_t running_ = 0;
  std::thread thread_;
};

}  // namespace lumarex
