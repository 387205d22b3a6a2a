#include "service/request_log.hpp"

#include <strings.h>

namespace lumarex::test_service {

std::string LoggedRequest::call() const {
  return method + " " + (apiPath.empty() ? path : apiPath);
}

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return std::nullopt;
}

void RequestLog::add(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(request));
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::vector<LoggedRequest> RequestLog::entries() {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<LoggedRequest> RequestLog::calls(std::string_view call) {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> found;
  for (const auto& entry : entries_) {
    if (entry.call() == call || entry.method + " " + entry.path == call) found.push_back(entry);
  }
  return found;
}

}  // namespace lumarex::test_service
