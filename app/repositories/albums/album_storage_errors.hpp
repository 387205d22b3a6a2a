#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumarex {

// A call given an argument it cannot work with.
class StorageArgumentError : public std::invalid_argument {
 public:
  explicit StorageArgumentError(const std::string& message, std::string name = {}, std::string value = {})
      : std::invalid_argument(name.empty() ? message : "Invalid argument (" + name + "): " + message + ": " + value),
        message_(message),
        name_(std::move(name)),
        value_(std::move(value)) {}

  const std::string& message() const { return message_; }
  // The argument's name and value, when the error is about one argument.
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }

 private:
  std::string message_;
  std::string name_;
  std::string value_;
};

// An operation this device cannot do, such as one that needs an albums
// folder when none is known.
class StorageUnsupportedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call that the state of the disk does not allow, such as a folder that
// went away.
class StorageStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when `error` is the file system's "already exists": a name taken
// before a move could take it.
inline bool failedAsAlreadyExisting(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return e.code() == std::errc::file_exists;
  } catch (...) {
    return false;
  }
}

}  // namespace lumarex
