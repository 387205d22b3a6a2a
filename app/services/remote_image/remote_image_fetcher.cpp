#include "services/remote_image/remote_image_fetcher.hpp"

#include <atomic>
#include <memory>

#include "core/cancelled.hpp"
#include "services/http/service_endpoint.hpp"
#include "services/http/service_url.hpp"

namespace lumarex {
namespace {

bool fetchable(const std::string& url) {
  if (carriesCredentials(url)) return false;
  try {
    requireServiceUrl(url);
    return true;
  } catch (const InvalidServiceUrl&) {
    return false;
  }
}

// Ends the exchange when the fetch ends for any reason, its frame destroyed
// mid-wait included: nobody would read the answer.
struct CancelOnExit {
  std::shared_ptr<std::atomic<bool>> flag;
  ~CancelOnExit() { flag->store(true); }
};

RemoteImageFailure failureOf(HttpFailure kind) {
  switch (kind) {
    case HttpFailure::tooLarge:
      return RemoteImageFailure::tooLarge;
    case HttpFailure::timedOut:
      return RemoteImageFailure::timedOut;
    case HttpFailure::refused:
    case HttpFailure::unreachable:
    case HttpFailure::closed:
    case HttpFailure::cancelled:
      break;
  }
  return RemoteImageFailure::unreachable;
}

}  // namespace

Task<RemoteImageBytes> RemoteImageFetcher::fetch(std::string url, std::stop_token stop) {
  if (!fetchable(url)) co_return RemoteImageFailure::refusedAddress;
  if (stop.stop_requested()) throw Cancelled();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const CancelOnExit cancelOnExit{cancel};
  const std::stop_callback onStop(stop, [cancel] { cancel->store(true); });
  // No headers: neither the bearer token nor anything else of ours goes to
  // an address a stranger chose.
  HttpRequest request{
      .url = std::move(url),
      .timeout = policy_.timeout,
      .redirects = {.maxRedirects = 0, .schemes = HttpSchemes::httpsOnly},
      .maxAnswerBytes = policy_.maxBytes,
      .maxFailureAnswerBytes = std::size_t{4096},
      .cancel = cancel,
  };
  try {
    HttpResponse response = co_await http_.send(std::move(request));
    if (response.status != 200) co_return RemoteImageFailure::badStatus;
    co_return std::move(response.body);
  } catch (const HttpError& error) {
    if (error.kind() == HttpFailure::cancelled || stop.stop_requested()) throw Cancelled();
    co_return failureOf(error.kind());
  }
}

}  // namespace lumarex
