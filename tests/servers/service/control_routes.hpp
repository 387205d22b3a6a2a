#pragma once

namespace lumarex::test_service {

class TestService;

// Routes under "/__test/" through which a test in another process drives
// the service: the outbox, TOTP codes, the clock, faults, parked requests,
// the log, reset and account shortcuts. Only the stand-alone program adds
// them; they never appear under "/api".
void registerControlRoutes(TestService& service);
// The sync area's part of them: another client's changes, sharing, ageing
// and the area's settings.
void registerSyncControlRoutes(TestService& service);
// Own storage, sharing, public links and shared activity.
void registerSharingControlRoutes(TestService& service);

}  // namespace lumarex::test_service
