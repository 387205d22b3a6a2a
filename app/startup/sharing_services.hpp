#pragma once

namespace lumarex {

class RemoteImageLoader;
class ShareProvider;

// What the screens reach of the sharing area: the state holder of the
// invitations received and of the album-side sharing calls, and the loader
// of the pictures public albums point to. They live until the process ends.
struct SharingServices {
  ShareProvider& shares;
  RemoteImageLoader& remoteImages;
};

}  // namespace lumarex
