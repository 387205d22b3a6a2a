#pragma once

#include <memory>

#include "services/network/connectivity_service.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace lumarex {

// The active connections that NetworkManager reports over D-Bus: the type of
// each activated connection, read from its active-connection object, and a
// fresh reading whenever NetworkManager reports a changed property. Without
// NetworkManager on the bus the query fails.
class NetworkManagerConnectivity final : public ConnectivityService {
 public:
  // On the system bus, connected on first use.
  NetworkManagerConnectivity();
  // On the given bus; a reference is taken.
  explicit NetworkManagerConnectivity(GDBusConnection* bus);
  ~NetworkManagerConnectivity() override;
  NetworkManagerConnectivity(const NetworkManagerConnectivity&) = delete;
  NetworkManagerConnectivity& operator=(const NetworkManagerConnectivity&) = delete;

  Task<Report> check() override;
  void subscribe(std::function<void(const Report&)> onReport) override;

  // The kind of a NetworkManager connection type ("802-11-wireless", ...);
  // false for a link that is no network (loopback).
  static bool kindOfType(const std::string& type, ConnectionKind& kind);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace lumarex
