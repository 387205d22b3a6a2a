#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "servers/storage/dav_peer.hpp"

namespace lumarex::testing {

// Apache with mod_dav_fs: the well-behaved WebDAV server. It reads the
// htpasswd file on every request, so setPassword() takes effect at once.
class ApacheDavPeer : public DavPeer {
 public:
  explicit ApacheDavPeer(const PortPicker& pick = freeLoopbackPort);
  ~ApacheDavPeer() override;

  std::string name() const override { return "apache"; }
  std::string url() const override;

  // Restarts serving HTTPS with a server certificate for 127.0.0.1 from a
  // throw-away CA; returns the CA's PEM file, which clients must trust.
  std::filesystem::path https();
  // Restarts answering every request under "/moved/" with a 302 to `target`
  // (the rest of the path appended); returns the URL of "/moved/".
  std::string redirectTo(const std::string& target);
  // Rewrites the password file while the server runs.
  void setPassword(const std::string& password);

 protected:
  void start() override;

 private:
  std::string config(int port) const;

  PortPicker pick_;
  bool https_ = false;
  std::optional<std::string> redirect_;
};

}  // namespace lumarex::testing
