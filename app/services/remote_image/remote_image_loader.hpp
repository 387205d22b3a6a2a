#pragma once

#include <stop_token>
#include <string>

#include "core/task.hpp"
#include "services/remote_image/remote_image_fetcher.hpp"
#include "services/remote_image/remote_image_outcome.hpp"

namespace lumarex {

// One remote image from its address to pixels: fetched (RemoteImageFetcher)
// on the HTTP client's thread, then decoded on the CPU lane
// (decodeRemoteImage) to cover a box of `width` × `height` device pixels.
class RemoteImageLoader {
 public:
  explicit RemoteImageLoader(RemoteImageFetcher& fetcher) : fetcher_(fetcher) {}

  // The outcome; never throws but Cancelled, at a stop or when the task is
  // destroyed while it waits (the exchange and a queued decode end too).
  Task<RemoteImageOutcome> load(std::string url, int width, int height, std::stop_token stop = {});

 private:
  RemoteImageFetcher& fetcher_;
};

}  // namespace lumarex
