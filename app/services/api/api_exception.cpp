/*
 * Stores the details of a failed call and picks the one text to show, field texts before the
 * general message.
 */
#include "services/api/api_exception.hpp"

namespace lumarex {

ApiException::ApiException(std::string message, std::optional<int> statusCode, FieldErrors fieldErrors,
                           std::optional<nlohmann::ordered_json> payload)
    : message_(std::move(message)),
      statusCode_(statusCode),
      fieldErrors_(std::move(fieldErrors)),
      payload_(std::move(payload)) {}

// Returns a reference into this object, so what()'s pointer is valid only while the exception
// lives.
const std::string& ApiException::primaryMessage() const {
  for (const auto& [field, texts] : fieldErrors_) {
    if (!texts.empty()) return texts.front();
  }
  return message_;
}

}  // namespace lumarex
