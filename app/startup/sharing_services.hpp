#pragma once

namespace lumarex {

class ShareProvider;

// What the screens reach of the sharing area: the state holder of the
// invitations received and of the album-side sharing calls. It lives until
// the process ends.
struct SharingServices {
  ShareProvider& shares;
};

}  // namespace lumarex
