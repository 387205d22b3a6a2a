/*
 * Chains the fetch and the decode of a remote image, passing a fetch failure on unchanged and
 * handing the same stop token to both steps.
 */
#include "services/remote_image/remote_image_loader.hpp"

#include "core/on_worker.hpp"
#include "services/remote_image/remote_image_decoder.hpp"

namespace lumarex {

Task<RemoteImageOutcome> RemoteImageLoader::load(std::string url, int width, int height, std::stop_token stop) {
  RemoteImageBytes fetched = co_await fetcher_.fetch(std::move(url), stop);
  if (const auto* failure = std::get_if<RemoteImageFailure>(&fetched)) co_return RemoteImageOutcome::failed(*failure);
  // The closure owns the bytes, because decodeRemoteImage only borrows them through a view.
  co_return co_await onWorker([bytes = std::get<std::string>(std::move(fetched)), width,
                               height] { return decodeRemoteImage(bytes, width, height); },
                              WorkerOptions{.priority = Priority::visible, .stop = stop});
}

}  // namespace lumarex
