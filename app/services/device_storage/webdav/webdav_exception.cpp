/*
 * Puts the printed form together and passes it to the base class beside the bare message and the
 * status, which handlers can then read separately.
 */
#include "services/device_storage/webdav/webdav_exception.hpp"

#include <utility>

namespace lumarex {

namespace {

std::string printed(const std::string& message, std::optional<int> status) {
  return "WebDavException(" + (status ? std::to_string(*status) : std::string("null")) + "): " + message;
}

}  // namespace

WebDavException::WebDavException(std::string message, std::optional<int> storageStatus)
    : SyncMediaTransferException(printed(message, storageStatus), message, storageStatus) {}

}  // namespace lumarex
