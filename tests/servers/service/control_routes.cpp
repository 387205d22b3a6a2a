/*
 * Gives tests a control interface to the running service: they read its mail, codes and request
 * log, move its clock, inject faults, create accounts and wait for requests to arrive. Handlers
 * for plain data work on call.data, while those for faults and the log capture the TestService
 * itself. The wait route is registered as a streamed one and reads only the faults and the log, so
 * it can block while other requests go on.
 */
#include "service/control_routes.hpp"

#include <httplib.h>

#include <algorithm>

#include "service/account_records.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// Names are matched exactly, case included. An unknown one gives no value, which addFault turns
// into a field error rather than a fault of some default kind.
std::optional<FaultKind> faultKind(const std::string& name) {
  static const std::pair<const char*, FaultKind> kKinds[] = {{"status", FaultKind::status},
                                                             {"no_content", FaultKind::noContent},
                                                             {"delay", FaultKind::delay},
                                                             {"park", FaultKind::park},
                                                             {"hang", FaultKind::hang},
                                                             {"drop", FaultKind::drop},
                                                             {"truncate", FaultKind::truncate},
                                                             {"rate_limit", FaultKind::rateLimit},
                                                             {"park_after_bytes", FaultKind::parkAfterBytes},
                                                             {"truncate_body", FaultKind::truncateBody},
                                                             {"corrupt_body", FaultKind::corruptBody}};
  for (const auto& [text, kind] : kKinds) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

// Codes and reset tokens are given in clear, so a test can go on as the reader of the mail would.
Json mailJson(const Mail& mail) {
  Json entry = Json::object();
  entry["to"] = mail.to;
  entry["kind"] = mail.kind;
  entry["code"] = mail.code;
  entry["resetToken"] = mail.resetToken;
  entry["sentAt"] = isoUtc(mail.sentAt);
  return entry;
}

Json logJson(const LoggedRequest& request) {
  Json entry = Json::object();
  entry["method"] = request.method;
  entry["path"] = request.path;
  entry["call"] = request.call();
  entry["query"] = request.query;
  Json headers = Json::object();
  // A JSON object holds each name once, so of a header sent twice the later value stays.
  for (const auto& [name, value] : request.headers) headers[name] = value;
  entry["headers"] = headers;
  entry["body"] = request.body;
  entry["fault"] = request.fault;
  entry["status"] = request.status;
  entry["bytesIn"] = request.bytesIn;
  entry["bytesOut"] = request.bytesOut;
  entry["device"] = request.device;
  return entry;
}

// Lists the sent mail, filtered by "to" and "kind". A missing parameter reads as an empty text and
// filters nothing. Addresses are compared in normalised form, the kind exactly.
Reply outbox(RouteRequest& call) {
  const std::string to = call.http.get_param_value("to");
  const std::string kind = call.http.get_param_value("kind");
  Json list = Json::array();
  for (const auto& mail : call.data.outbox) {
    if ((to.empty() || normaliseEmail(mail.to) == normaliseEmail(to)) && (kind.empty() || mail.kind == kind)) {
      list.push_back(mailJson(mail));
    }
  }
  return dataReply(list);
}

Reply totp(RouteRequest& call) {
  const Account* account = call.data.accountByEmail(call.http.get_param_value("email"));
  // An unknown account and an account with no current code both end as an empty text, and so as
  // "not found".
  const std::string code = account == nullptr ? std::string() : call.data.currentTotp(*account);
  if (code.empty()) return notFound();
  Json answer = Json::object();
  answer["code"] = code;
  return dataReply(answer);
}

Json clockJson(const ServiceData& data) {
  Json answer = Json::object();
  answer["now"] = isoUtc(data.now());
  answer["offsetSeconds"] = data.clock.offset().count();
  answer["frozen"] = data.clock.frozen();
  return answer;
}

// Applies whichever fields are present, in a fixed order: advance, offset, freeze, unfreeze. The
// order matters when a request combines them: an offset is set after the advance, and "frozen":
// false is applied even after a "frozenAt" in the same request.
Reply setClock(RouteRequest& call) {
  ServiceClock& clock = call.data.clock;
  if (call.body.contains("advanceSeconds")) clock.advance(std::chrono::seconds(call.body.value("advanceSeconds", 0L)));
  if (call.body.contains("offsetSeconds")) clock.setOffset(std::chrono::seconds(call.body.value("offsetSeconds", 0L)));
  if (call.has("frozenAt")) {
    const auto at = parseIsoUtc(call.text("frozenAt"));
    if (!at) return fieldError("frozenAt", "Not an ISO-8601 time.");
    clock.freezeAt(*at);
  }
  // Only an explicit false releases the clock. A missing field reads as true, and true does
  // nothing: freezing takes a "frozenAt".
  if (call.body.value("frozen", true) == false) clock.unfreeze();
  return dataReply(clockJson(call.data));
}

// Builds a fault from the request, with a default for each field. An empty object therefore gives
// a "status" fault with status 500 and a JSON body for any method and path.
Reply addFault(TestService& service, RouteRequest& call) {
  const auto kind = faultKind(call.body.value("kind", std::string("status")));
  if (!kind) return fieldError("kind", "Unknown fault kind.");
  InjectedFault fault =
      InjectedFault::of(*kind, call.body.value("method", std::string("*")), call.body.value("path", std::string("*")));
  fault.nth = call.body.value("nth", 0);
  fault.times = call.body.value("times", 0);
  fault.tokenCallsOnly = call.body.value("tokenCallsOnly", false);
  fault.status = call.body.value("status", 500);
  const std::string body = call.body.value("body", std::string("json"));
  // An unknown body name falls back to JSON without an error, unlike an unknown kind.
  fault.body = body == "html" ? FaultBody::html : body == "empty" ? FaultBody::empty : FaultBody::json;
  // The default is the message the fault already has from InjectedFault::of, so it changes only
  // when the request names one.
  fault.message = call.body.value("message", fault.message);
  fault.delay = std::chrono::milliseconds(call.body.value("delayMs", 0));
  fault.retryAfterSeconds = call.body.value("retryAfterSeconds", 1);
  fault.afterBytes = call.body.value("afterBytes", std::uint64_t{0});
  fault.atByte = call.body.value("atByte", std::uint64_t{0});
  Json answer = Json::object();
  answer["id"] = service.faults().add(std::move(fault));
  return dataReply(answer);
}

// Creates an account directly, without the challenge, the parked registration and the e-mailed
// code that registerAccount and confirmRegistration go through.
Reply createAccount(RouteRequest& call) {
  SeededAccount spec;
  spec.email = call.text("email");
  if (!looksLikeEmail(spec.email)) return fieldError("email", "The email must be a valid email address.");
  if (call.data.accountByEmail(spec.email) != nullptr) return fieldError("email", "The email has already been taken.");
  spec.name = call.body.value("name", spec.name);
  // Three cases: with no "password" key the default of SeededAccount stays; a key that call.has
  // accepts sets that password; a key it does not accept makes an account without one.
  if (call.body.contains("password")) {
    spec.password = call.has("password") ? std::optional(call.text("password")) : std::nullopt;
  }
  spec.verified = call.body.value("verified", true);
  spec.syncEnabled = call.body.value("syncEnabled", false);
  spec.twoStep = call.body.value("twoStep", false);
  Account& account = call.data.createAccount(spec);
  Json answer = Json::object();
  answer["user"] = userJson(account, call.origin);
  // The session is opened directly, not through signInReply, so a test gets a token even for an
  // account with 2-step on.
  answer["token"] =
      call.body.value("signIn", false)
          ? Json(call.data.openSession(account, call.body.value("deviceName", std::string("linux"))).token)
          : Json(nullptr);
  // The secret is handed out in base32, the usual form for authenticator apps, so a test can
  // compute codes itself instead of asking the "/totp" route.
  answer["secret"] = spec.twoStep ? Json(base32Encode(account.twoStep.secret)) : Json(nullptr);
  answer["recoveryCodes"] = account.twoStep.recoveryCodes;
  return dataReply(answer);
}

// Each knob defaults to its present value, so a request changes only what it names. Other knobs
// are ignored here without an error.
Reply setKnobs(RouteRequest& call) {
  Knobs& knobs = call.data.knobs;
  knobs.workDifficulty = call.body.value("workDifficulty", knobs.workDifficulty);
  knobs.suggestTwoStepForNewAccounts =
      call.body.value("suggestTwoStepForNewAccounts", knobs.suggestTwoStepForNewAccounts);
  knobs.deletionGraceDays = call.body.value("deletionGraceDays", knobs.deletionGraceDays);
  return dataReply(Json::object());
}

}  // namespace

// The lambdas hold the service by reference, so it has to outlive the routes registered here.
void registerControlRoutes(TestService& service) {
  Router& control = service.control();
  control.add("GET", "/outbox", Access::open, outbox);
  control.add("GET", "/totp", Access::open, totp);
  control.add("GET", "/clock", Access::open, [](RouteRequest& call) { return dataReply(clockJson(call.data)); });
  control.add("POST", "/clock", Access::open, setClock);
  control.add("POST", "/faults", Access::open, [&service](RouteRequest& call) { return addFault(service, call); });
  control.add("DELETE", "/faults", Access::open, [&service](RouteRequest&) {
    service.faults().clear();
    return dataReply(Json::object());
  });
  control.add("GET", "/parked", Access::open, [&service](RouteRequest&) {
    Json answer = Json::object();
    answer["count"] = service.faults().parkedCount();
    return dataReply(answer);
  });
  // A request without an "id" passes 0 on to release.
  control.add("POST", "/release", Access::open, [&service](RouteRequest& call) {
    service.faults().release(call.body.value("id", 0));
    return dataReply(Json::object());
  });
  control.add("GET", "/log", Access::open, [&service](RouteRequest&) {
    Json list = Json::array();
    for (const auto& entry : service.log().entries()) list.push_back(logJson(entry));
    return dataReply(list);
  });
  control.add("DELETE", "/log", Access::open, [&service](RouteRequest&) {
    service.log().clear();
    return dataReply(Json::object());
  });
  // The state's lock is held here, so this clears the data it was handed
  // rather than calling TestService::reset, which would take the lock again.
  control.add("POST", "/reset", Access::open, [&service](RouteRequest& call) {
    call.data.reset();
    service.faults().clear();
    service.faults().release();
    service.log().clear();
    return dataReply(Json::object());
  });
  // Waits for requests parked on a path pattern ("parked") or for a number of
  // logged calls matching a pattern ("call", "count"), at most "limitMs".
  control.addStreamed("POST", "/wait", [&service](StreamedRequest& call) {
    // With exceptions switched off, a malformed body gives a discarded value, which is not an
    // object and so ends in the error below.
    const Json body = Json::parse(call.http.body, nullptr, false);
    if (!body.is_object()) return StreamedReply{fieldError("parked", "A JSON object is required.")};
    // Keeps a wait between 0 and 120 seconds: 500000 becomes 120000, and -1 becomes 0.
    const auto limit = std::chrono::milliseconds(std::clamp(body.value("limitMs", 5000), 0, 120000));
    bool reached = false;
    // When a request has both keys, "parked" is used and "call" is ignored. Both counts default to
    // 1.
    if (body.contains("parked")) {
      reached = service.faults().waitForParked(body.value("parked", 1), limit, body.value("path", std::string("*")));
    } else if (body.contains("call")) {
      reached = service.log().waitFor(body.value("call", std::string("*")),
                                      static_cast<std::size_t>(body.value("count", 1)), limit);
    } else {
      return StreamedReply{fieldError("parked", "Wait for \"parked\" requests or for a \"call\".")};
    }
    Json answer = Json::object();
    answer["reached"] = reached;
    // A wait that runs out is answered with status 408, so "reached" is true whenever it is sent.
    return StreamedReply{reached ? dataReply(answer) : errorReply(408, "The wait ran out.")};
  });
  control.add("POST", "/accounts", Access::open, createAccount);
  registerSyncControlRoutes(service);
  registerSharingControlRoutes(service);
  control.add("PATCH", "/knobs", Access::open, setKnobs);
}

}  // namespace lumarex::test_service
