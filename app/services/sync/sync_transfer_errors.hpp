#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace lumarex {

// A byte transfer failed: an English message and, when the storage side
// answered, its status (the HTTP status, or 400 for a refused object key).
// The own-storage transports' failures are kinds of it.
class SyncMediaTransferException : public std::runtime_error {
 public:
  SyncMediaTransferException(std::string message, std::optional<int> storageStatus)
      : SyncMediaTransferException("SyncMediaTransferException: " + message, message, storageStatus) {}

  const std::string& message() const { return message_; }
  std::optional<int> storageStatus() const { return storageStatus_; }

 protected:
  // For the kinds with a printed form of their own.
  SyncMediaTransferException(const std::string& printed, std::string message, std::optional<int> storageStatus)
      : std::runtime_error(printed), message_(std::move(message)), storageStatus_(storageStatus) {}

 private:
  std::string message_;
  std::optional<int> storageStatus_;
};

// A byte transfer ran out of time: its overall time-out passed, or it moved
// no byte for too long ("The transfer stalled.").
class SyncTransferTimeout : public std::runtime_error {
 public:
  static constexpr const char* kStalled = "The transfer stalled.";
  static constexpr const char* kTimedOut = "The transfer timed out.";

  explicit SyncTransferTimeout(const std::string& message) : std::runtime_error(message) {}
  bool stalled() const { return what() == std::string(kStalled); }
};

}  // namespace lumarex
