#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumarex::testing {

// The account the storage peers run under. Never root: a test run as root
// (CI) starts every peer through setpriv as nobody:nogroup, after handing
// the peer's files to that account; anybody else runs them as himself.
struct PeerUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  bool dropped = false;  // started through setpriv

  static PeerUser forThisProcess();

  // The words put before a peer's command (empty when not dropped).
  std::vector<std::string> prefix() const;
  // Gives `path` and everything under it to this account (a no-op unless
  // dropped).
  void own(const std::string& path) const;
};

}  // namespace lumarex::testing
