#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/replies.hpp"
#include "service/service_state.hpp"

namespace lumarex::test_service {

// What happened in a shared album, as the event tells the account it is for.
struct SharedActivity {
  std::string actionType;  // "media_added", "invitation_received", …
  std::string actorName;
  std::string albumClientId;
  std::string albumTitle;
  int photoCount = 0;
  int videoCount = 0;
  std::optional<std::string> role;  // "collaborator" or "viewer"
};

// One event as the account's list carries it. `json` is the wire object;
// events put in by a test keep whatever it gave.
struct StoredActivityEvent {
  Json json;
  TimePoint availableAt;  // the order of the list; newest first
  std::int64_t serial = 0;
};

// The shared-activity area: every account's events, and whether the status
// says the account should poll for them.
class SharedActivityState : public AreaState {
 public:
  void reset() override;

  // Adds an event for `accountId`, stamped now, with an id of its own.
  const StoredActivityEvent& add(std::int64_t accountId, const SharedActivity& activity, TimePoint now);
  // Adds an event exactly as given; `availableAt` orders it (now when the
  // given one is missing or not a time).
  const StoredActivityEvent& addRaw(std::int64_t accountId, Json event, TimePoint now);
  // The newest `limit` events of the account, newest first.
  std::vector<Json> newest(std::int64_t accountId, std::size_t limit) const;

  // Set by a test: the status's "sharedActivityPollingEligible" for that
  // account whatever its shares are.
  std::map<std::int64_t, bool> forcedEligibility;

 private:
  std::map<std::int64_t, std::vector<StoredActivityEvent>> events_;
  std::int64_t nextSerial_ = 1;
};

class TestService;
void registerSharedActivityRoutes(TestService& service);

}  // namespace lumarex::test_service
