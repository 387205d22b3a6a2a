// Control routes of own storage, sharing, public links and shared activity
// (program only, never under "/api"): scripted storage checks, knobs, raw
// events, ageing and revoking links, and stand-ins for public previews.
#include <httplib.h>

#include "service/control_routes.hpp"
#include "service/own_storage_state.hpp"
#include "service/public_album_state.hpp"
#include "service/shared_activity_state.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

Reply noAccount() {
  return fieldError("email", "No account has this address.");
}

// {"email", "fail": {"sign": "detail", …}}: the S3 checks that fail from
// now on for that account; an empty map lets every check pass.
Reply scriptChecks(RouteRequest& call) {
  const Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  std::map<std::string, std::string> failing;
  if (call.body.contains("fail") && call.body["fail"].is_object()) {
    for (const auto& [step, detail] : call.body["fail"].items()) {
      if (std::find(s3CheckSteps().begin(), s3CheckSteps().end(), step) == s3CheckSteps().end()) {
        return fieldError("fail", "Unknown check: " + step);
      }
      failing[step] = detail.is_string() ? detail.get<std::string>() : std::string("The check failed.");
    }
  }
  call.data.area<OwnStorageState>().failingChecks[account->id] = failing;
  return dataReply(Json::object());
}

Reply settings(RouteRequest& call) {
  PublicLinkState& links = call.data.area<PublicLinkState>();
  links.lockoutAttempts = call.body.value("linkLockoutAttempts", links.lockoutAttempts);
  if (call.body.contains("previewUrlLifetimeSeconds")) {
    links.previewUrlLifetime = std::chrono::seconds(call.body.value("previewUrlLifetimeSeconds", 7200L));
  }
  SharingState& sharing = call.data.area<SharingState>();
  if (call.body.contains("invitationLifetimeSeconds")) {
    sharing.invitationLifetime = std::chrono::seconds(call.body.value("invitationLifetimeSeconds", 0L));
  }
  return dataReply(Json::object());
}

// {"email", "value": true | false | null}: forces the status's polling flag
// for the account, or (null) lets its shares decide again.
Reply eligibility(RouteRequest& call) {
  const Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  auto& forced = call.data.area<SharedActivityState>().forcedEligibility;
  if (call.body.contains("value") && call.body["value"].is_boolean()) {
    forced[account->id] = call.body["value"].get<bool>();
  } else {
    forced.erase(account->id);
  }
  return dataReply(Json::object());
}

// {"email", "events": [ … ]}: events stored exactly as given, whatever
// their keys and types.
Reply injectEvents(RouteRequest& call) {
  const Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  if (!call.body.contains("events") || !call.body["events"].is_array()) {
    return fieldError("events", "A list of events is required.");
  }
  for (const auto& event : call.body["events"]) {
    call.data.area<SharedActivityState>().addRaw(account->id, event, call.data.now());
  }
  return dataReply(Json::object());
}

Reply listLinks(RouteRequest& call) {
  Json list = Json::array();
  for (const auto& [id, link] : call.data.area<PublicLinkState>().links) {
    Json entry = Json::object();
    entry["id"] = link.id;
    entry["token"] = link.token;
    entry["clientAlbumId"] = link.clientAlbumId;
    const Account* owner = call.data.account(link.ownerId);
    entry["ownerEmail"] = owner == nullptr ? Json(nullptr) : Json(owner->email);
    entry["viewCount"] = link.viewCount;
    entry["failedPasswordAttempts"] = link.failedPasswordAttempts;
    entry["passwordLocked"] = link.passwordLocked;
    list.push_back(entry);
  }
  return dataReply(list);
}

// {"seconds": N} moves the link's creation and expiry N seconds back;
// {"expire": true} lets it expire now.
Reply ageLink(RouteRequest& call) {
  PublicLink* link = call.data.area<PublicLinkState>().byToken(call.params["token"]);
  if (link == nullptr) return notFound();
  const auto by = std::chrono::seconds(call.body.value("seconds", 0L));
  link->createdAt -= by;
  if (link->expiresAt) *link->expiresAt -= by;
  if (call.body.value("expire", false)) link->expiresAt = wholeSeconds(call.data.now());
  return dataReply(Json::object());
}

Reply revokeLink(RouteRequest& call) {
  PublicLink* link = call.data.area<PublicLinkState>().byToken(call.params["token"]);
  if (link == nullptr) return notFound();
  if (!link->revokedAt) link->revokedAt = wholeSeconds(call.data.now());
  return dataReply(Json::object());
}

// {"email", "clientMediaId", "serve": "broken" | "oversized" | "scheme" |
// "original", "url"}: what a public album hands out for one item.
Reply previewStandIn(TestService& service, RouteRequest& call) {
  const Account* account = call.data.accountByEmail(call.text("email"));
  if (account == nullptr) return noAccount();
  const std::string serve = call.body.value("serve", std::string("original"));
  std::optional<PreviewStandIn> kind;
  if (serve == "broken") {
    kind = PreviewStandIn::brokenImage;
  } else if (serve == "oversized") {
    kind = PreviewStandIn::oversized;
  } else if (serve == "scheme") {
    kind = PreviewStandIn::otherScheme;
  } else if (serve != "original") {
    return fieldError("serve", "Serve original, broken, oversized or scheme.");
  }
  standInPreview(call.data, service.blobDir(), service.origin(), account->id, call.text("clientMediaId"), kind,
                 call.text("url"));
  return dataReply(Json::object());
}

}  // namespace

void registerSharingControlRoutes(TestService& service) {
  Router& control = service.control();
  control.add("POST", "/storage/checks", Access::open, scriptChecks);
  control.add("PATCH", "/sharing/settings", Access::open, settings);
  control.add("POST", "/shared-activity/eligibility", Access::open, eligibility);
  control.add("POST", "/shared-activity/events", Access::open, injectEvents);
  control.add("GET", "/shares/links", Access::open, listLinks);
  control.add("POST", "/shares/links/{token}/age", Access::open, ageLink);
  control.add("POST", "/shares/links/{token}/revoke", Access::open, revokeLink);
  control.add("POST", "/public/previews", Access::open,
              [&service](RouteRequest& call) { return previewStandIn(service, call); });
}

}  // namespace lumarex::test_service
