#pragma once

#include <optional>
#include <string>

#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {

// A failure of the WebDAV transport's own requests, with the status the
// server answered when there was one. Printed form:
// "WebDavException(404): Could not ..." ("null" without a status).
class WebDavException : public SyncMediaTransferException {
 public:
  WebDavException(std::string message, std::optional<int> storageStatus);

  static constexpr const char* kInvalidAddress = "The WebDAV address is not valid.";
  static constexpr const char* kCreateFolder = "Could not create a folder on the storage server.";
  static constexpr const char* kDelete = "Could not delete a file from the storage server.";
  static constexpr const char* kReadMarker = "Could not read the storage location marker.";
  static constexpr const char* kWriteMarker = "Could not write the storage location marker.";
};

}  // namespace lumarex
