#pragma once

#include "services/api/owned_api_client.hpp"

namespace lumarex {
class Clock;
class RemoteImageLoader;
}  // namespace lumarex

namespace lumarex::ui {

// What the public album screen reaches: a factory for its own API client
// (its calls carry no session), the clock that ages the opened contents,
// and the app's loader of remote pictures.
struct SharedAlbumServices {
  ApiClientFactory makeApiClient;
  const Clock* clock = nullptr;
  RemoteImageLoader* images = nullptr;
};

}  // namespace lumarex::ui
