/*
 * Decides which scripted fault, if any, hits a call, and blocks the calling thread for the faults
 * that wait. The builders fill an InjectedFault, add() queues it under an id, and match() walks
 * the queue and returns a copy of the first entry that fires. One mutex guards entries, tickets
 * and the stop flag; one condition variable announces ticket changes and the stop, so a woken
 * waiter tests its own condition again. The stop flag is never cleared, so once stop() has run,
 * later waits end at once.
 */
#include "service/fault_table.hpp"

#include <algorithm>

namespace lumarex::test_service {

InjectedFault InjectedFault::failWith(std::string method, std::string path, int status, FaultBody body) {
  InjectedFault spec = of(FaultKind::status, std::move(method), std::move(path));
  spec.status = status;
  spec.body = body;
  return spec;
}

// The count runs over token calls on any path together, not per path. An n of 0 would hit each
// token call, because match() reads nth 0 with times 0 as no limit.
InjectedFault InjectedFault::unauthorizedOnNthTokenCall(int n) {
  InjectedFault spec = failWith("*", "*", 401);
  spec.message = "Unauthenticated.";
  spec.tokenCallsOnly = true;
  spec.nth = n;
  return spec;
}

InjectedFault InjectedFault::of(FaultKind kind, std::string method, std::string path) {
  InjectedFault spec;
  spec.kind = kind;
  spec.method = std::move(method);
  spec.path = std::move(path);
  return spec;
}

InjectedFault& InjectedFault::onNthCall(int n) {
  nth = n;
  return *this;
}

// Takes effect only while nth is 0: match() tests nth first, so onNthCall(2).forCalls(3) fires on
// the second call alone.
InjectedFault& InjectedFault::forCalls(int n) {
  times = n;
  return *this;
}

std::string InjectedFault::label() const {
  switch (kind) {
    case FaultKind::status:
      return "status " + std::to_string(status) +
             (body == FaultBody::json   ? " json"
              : body == FaultBody::html ? " html"
                                        : " empty");
    case FaultKind::noContent:
      return "no content";
    case FaultKind::delay:
      return "delay " + std::to_string(delay.count()) + " ms";
    case FaultKind::park:
      return "park";
    case FaultKind::hang:
      return "hang";
    case FaultKind::drop:
      return "drop";
    case FaultKind::truncate:
      return "truncate";
    case FaultKind::rateLimit:
      return "rate limit";
    case FaultKind::parkAfterBytes:
      return "park after " + std::to_string(afterBytes) + " bytes";
    case FaultKind::truncateBody:
      return "truncate body after " + std::to_string(afterBytes) + " bytes";
    case FaultKind::corruptBody:
      return "corrupt byte " + std::to_string(atByte);
  }
  return "fault";
}

bool globMatches(const std::string& pattern, const std::string& text) {
  // Iterative matching with one backtrack point: linear enough for paths.
  std::size_t p = 0;
  // Only the latest star is remembered. "/a*c" against "/abcc" first pairs its "c" with index 3,
  // finds text left over, returns to the star and ends on index 4.
  std::size_t t = 0;
  std::size_t star = std::string::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so a literal left in the pattern means no match, while trailing
  // stars match an empty run.
  return p == pattern.size();
}

int FaultTable::add(InjectedFault spec) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{nextId_, std::move(spec)});
  return nextId_++;
}

void FaultTable::remove(int id) {
  std::lock_guard lock(mutex_);
  // Requests already parked by this fault stay parked; their tickets carry the fault id, so
  // release(id) still reaches them.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.id == id; });
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::optional<FaultTable::Hit> FaultTable::match(const std::string& method, const std::string& path,
                                                 const std::string& apiPath, bool hasToken) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    const InjectedFault& spec = entry.spec;
    if (spec.method != "*" && spec.method != method) continue;
    if (!globMatches(spec.path, path) && (apiPath.empty() || !globMatches(spec.path, apiPath))) continue;
    if (spec.tokenCallsOnly && !hasToken) continue;
    // Counted before the decision to fire, and only if no earlier entry took the call. With A on
    // its 2nd call and B unlimited, call 1 counts for A but fires B; call 2 fires A and B never
    // sees it.
    ++entry.seen;
    bool fires = true;
    if (spec.nth > 0) {
      fires = entry.seen == spec.nth;
    } else if (spec.times > 0) {
      fires = entry.fired < spec.times;
    }
    if (!fires) continue;
    ++entry.fired;
    return Hit{entry.id, spec};
  }
  return std::nullopt;
}

bool FaultTable::park(int faultId, const std::string& path) {
  std::unique_lock lock(mutex_);
  const long ticketId = nextTicket_++;
  parked_.push_back(Ticket{ticketId, faultId, false, path});
  changed_.notify_all();
  auto mine = [&] {
    // Looked up afresh each time, because other requests add and erase tickets during the wait and
    // would invalidate a kept iterator.
    return std::find_if(parked_.begin(), parked_.end(), [&](const Ticket& ticket) { return ticket.id == ticketId; });
  };
  changed_.wait(lock, [&] { return stopping_ || mine()->released; });
  // A stop wins over a release that came at the same time, so the connection is dropped.
  const bool released = mine()->released && !stopping_;
  parked_.erase(mine());
  changed_.notify_all();
  return released;
}

bool FaultTable::sleepFor(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // wait_for answers the predicate's value, so running out the delay gives false, which is turned
  // into true for "go on".
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void FaultTable::hangUntilStop() {
  std::unique_lock lock(mutex_);
  // No ticket is made, so release() and the parked counts do not touch hanging requests.
  changed_.wait(lock, [&] { return stopping_; });
}

int FaultTable::parkedCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(parked_.begin(), parked_.end(), [](const Ticket& ticket) { return !ticket.released; }));
}

bool FaultTable::waitForParked(int count, std::chrono::milliseconds limit, const std::string& pattern) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return std::count_if(parked_.begin(), parked_.end(), [&](const Ticket& ticket) {
             return !ticket.released && globMatches(pattern, ticket.path);
           }) >= count;
  });
}

void FaultTable::release(int faultId) {
  std::lock_guard lock(mutex_);
  for (auto& ticket : parked_) {
    // 0 can stand for all faults because ids start at 1. Only tickets present now are marked; a
    // later call parked by the same fault waits again.
    if (faultId == 0 || ticket.faultId == faultId) ticket.released = true;
  }
  changed_.notify_all();
}

void FaultTable::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

bool FaultTable::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace lumarex::test_service
