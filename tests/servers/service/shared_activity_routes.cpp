// Shared-activity events: kept per account as the sharing actions make them,
// listed newest first.
#include <httplib.h>

#include <algorithm>

#include "service/shared_activity_state.hpp"
#include "service/sharing_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

// Keeps each account's activity events in memory and answers the signed-in caller's request for
// them. Events from the sharing actions enter through add, which builds the wire object and passes
// it to addRaw; events injected over the control routes go to addRaw directly, so both kinds draw
// on one serial counter. Storage is in order of arrival, and sorting happens only on reading, in
// newest.
void SharedActivityState::reset() {
  events_.clear();
  forcedEligibility.clear();
  nextSerial_ = 1;
}

const StoredActivityEvent& SharedActivityState::add(std::int64_t accountId, const SharedActivity& activity,
                                                    TimePoint now) {
  // Only read here; addRaw advances the counter. With nextSerial_ at 5 the id starts "sa_5_", the
  // stored serial is 5, and the next event gets 6.
  const std::int64_t serial = nextSerial_;
  Json event = Json::object();
  event["notificationId"] = "sa_" + std::to_string(serial) + "_" + randomAlphanumeric(8, true);
  event["albumClientId"] = activity.albumClientId;
  event["actionType"] = activity.actionType;
  event["actorName"] = activity.actorName;
  event["albumTitle"] = activity.albumTitle;
  event["photoCount"] = activity.photoCount;
  event["videoCount"] = activity.videoCount;
  event["availableAt"] = isoUtc(now);
  event["role"] = activity.role ? Json(*activity.role) : Json(nullptr);
  return addRaw(accountId, std::move(event), now);
}

const StoredActivityEvent& SharedActivityState::addRaw(std::int64_t accountId, Json event, TimePoint now) {
  TimePoint at = now;
  // The time must be read before the event is moved into the list below.
  if (event.is_object() && event.contains("availableAt") && event["availableAt"].is_string()) {
    at = parseIsoUtc(event["availableAt"].get<std::string>()).value_or(now);
  }
  auto& list = events_[accountId];
  list.push_back(StoredActivityEvent{std::move(event), at, nextSerial_++});
  // The reference points into the account's vector, so a later event for the same account may
  // leave it dangling.
  return list.back();
}

std::vector<Json> SharedActivityState::newest(std::int64_t accountId, std::size_t limit) const {
  const auto found = events_.find(accountId);
  if (found == events_.end()) return {};
  std::vector<const StoredActivityEvent*> sorted;
  for (const auto& event : found->second) sorted.push_back(&event);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    // Equal times fall back to the serial: of two events at the same instant, serial 8 comes
    // before serial 7.
    return a->availableAt != b->availableAt ? a->availableAt > b->availableAt : a->serial > b->serial;
  });
  if (sorted.size() > limit) sorted.resize(limit);
  std::vector<Json> list;
  for (const auto* event : sorted) list.push_back(event->json);
  return list;
}

namespace {

constexpr std::size_t kDefaultLimit = 50;
constexpr std::size_t kMaxLimit = 100;

Reply list(RouteRequest& call) {
  std::size_t limit = kDefaultLimit;
  if (call.http.has_param("limit")) {
    const std::string text = call.http.get_param_value("limit");
    // Length and digits are tested first, so std::stoul can neither throw nor overflow. "007"
    // passes as 7; "0", "101" and "-5" are refused.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) < 1 || std::stoul(text) > kMaxLimit) {
      return fieldError("limit", "The limit must be a whole number from 1 to 100.");
    }
    limit = std::stoul(text);
  }
  // Must run before the list is read, so that events it adds are in this same answer.
  announceHeldInvitations(call.data, *call.account);
  Json events = Json::array();
  for (auto& event : call.data.area<SharedActivityState>().newest(call.account->id, limit)) {
    events.push_back(std::move(event));
  }
  return dataReply(events);
}

}  // namespace

void registerSharedActivityRoutes(TestService& service) {
  service.api().add("GET", "/notifications/shared-activity", Access::signedIn, list);
}

}  // namespace lumarex::test_service
