/*
 * Carries a failed channel call as an exception, with its parts kept apart for handlers that
 * inspect them.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/value.hpp"

namespace lumarex {

// An error answer of a platform channel call: its code, message and details.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, std::optional<std::string> message, engine::Value details = {})
      : std::runtime_error(code + (message ? ": " + *message : std::string())),
        code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)) {}

  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const engine::Value& details() const { return details_; }

 private:
  std::string code_;
  std::optional<std::string> message_;
  engine::Value details_;
};

}  // namespace lumarex
