#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumarex {

// Field name to its texts, in the order the answer listed the fields.
using FieldErrors = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Everything that goes wrong in a call to the service. Its text form
// (`what`) is `primaryMessage`; it never holds a request or answer body
// beyond the decoded `payload`.
class ApiException : public std::exception {
 public:
  static constexpr const char* kTimedOut = "The request timed out.";
  static constexpr const char* kUnreachable = "Unable to reach the backend service.";
  static constexpr const char* kRequestFailed = "Request failed.";

  explicit ApiException(std::string message, std::optional<int> statusCode = std::nullopt, FieldErrors fieldErrors = {},
                        std::optional<nlohmann::ordered_json> payload = std::nullopt);

  const std::string& message() const { return message_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  const FieldErrors& fieldErrors() const { return fieldErrors_; }
  const std::optional<nlohmann::ordered_json>& payload() const { return payload_; }
  // The first text of the first non-empty field list, else `message`.
  const std::string& primaryMessage() const;

  const char* what() const noexcept override { return primaryMessage().c_str(); }

 private:
  std::string message_;
  std::optional<int> statusCode_;
  FieldErrors fieldErrors_;
  std::optional<nlohmann::ordered_json> payload_;
};

}  // namespace lumarex
