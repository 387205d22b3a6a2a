#pragma once

#include <string>

#include "servers/storage/dav_peer.hpp"

namespace lumarex::testing {

// nginx with its own DAV module and the dav-ext module: the quirky WebDAV
// server (MKCOL wants a trailing "/", PUT makes no missing parents). It
// checks at start that `nginx -V` names --with-http_dav_module and that the
// dav-ext module file is there, and says which is missing.
class NginxDavPeer : public DavPeer {
 public:
  explicit NginxDavPeer(const PortPicker& pick = freeLoopbackPort);
  ~NginxDavPeer() override;

  std::string name() const override { return "nginx"; }

 protected:
  void start() override;

 private:
  std::string config(int port) const;

  PortPicker pick_;
};

}  // namespace lumarex::testing
