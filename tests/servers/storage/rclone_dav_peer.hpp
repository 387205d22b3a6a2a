#pragma once

#include <string>

#include "servers/storage/dav_peer.hpp"

namespace lumarex::testing {

// `rclone serve webdav` over the served folder: it takes port 0 and says
// which port it got, and writes a PUT straight into the final file.
class RcloneDavPeer : public DavPeer {
 public:
  RcloneDavPeer();
  ~RcloneDavPeer() override;

  std::string name() const override { return "rclone"; }

 protected:
  void start() override;
};

}  // namespace lumarex::testing
