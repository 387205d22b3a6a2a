/*
 * Keeps a list of received requests that tests query or wait on while the service is still adding
 * to it. `add` gives each entry a serial, and `settle` later uses it to fill in how a streamed
 * call ended. One mutex guards the list, and queries hand out copies, so a result does not change
 * afterwards.
 */
#include "service/request_log.hpp"

#include <strings.h>

#include <algorithm>

#include "service/fault_table.hpp"

namespace lumarex::test_service {

std::string LoggedRequest::call() const {
  return method + " " + (apiPath.empty() ? path : apiPath);
}

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Header names match without regard to case; the first match wins.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return std::nullopt;
}

long RequestLog::add(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  request.serial = nextSerial_++;
  entries_.push_back(std::move(request));
  added_.notify_all();
  return entries_.back().serial;
}

bool RequestLog::waitFor(const std::string& pattern, std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The wait releases the mutex so `add` can get in, and recounts after each one. Entries logged
  // before the call count too.
  return added_.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const LoggedRequest& entry) {
             return globMatches(pattern, entry.call());
           })) >= count;
  });
}

void RequestLog::settle(long serial, int status, std::uint64_t bytesIn, std::uint64_t bytesOut,
                        const std::string& device) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (entry.serial != serial) continue;
    entry.status = status;
    entry.bytesIn = bytesIn;
    entry.bytesOut = bytesOut;
    entry.device = device;
    return;
  }
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  // `nextSerial_` runs on, so a late `settle` for a cleared entry cannot hit a newer one.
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
