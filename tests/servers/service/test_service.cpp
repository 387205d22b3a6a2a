#include "service/test_service.hpp"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <csignal>
#include <mutex>
#include <stdexcept>

#include "service/throwaway_ca.hpp"

namespace lumarex::test_service {

namespace {

constexpr std::size_t kMaxBodyBytes = 20 * 1024 * 1024;
// Parked requests each hold a thread; enough for any test's crowd.
constexpr std::size_t kThreads = 32;

void ignoreBrokenPipes() {
  // A dropped connection is written to once more by the HTTP library before
  // it notices; that must end in EPIPE, not in the death of the test process.
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void dropConnection(const httplib::Request& request) {
  if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

std::string bearerToken(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
  return header.substr(prefix.size());
}

void write(httplib::Response& response, const Reply& reply) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (!reply.body.empty()) response.set_content(reply.body, reply.contentType);
}

Reply faultReply(const InjectedFault& spec) {
  switch (spec.body) {
    case FaultBody::json:
      return errorReply(spec.status, spec.message);
    case FaultBody::html:
      return Reply{spec.status,
                   "text/html",
                   "<!DOCTYPE html><html><head><title>" + std::to_string(spec.status) +
                       "</title></head><body><h1>Server error</h1></body></html>",
                   {}};
    case FaultBody::empty:
      return Reply{spec.status, "application/json", {}, {}};
  }
  return Reply{spec.status};
}

}  // namespace

TestService::TestService(TestServiceOptions options)
    : options_(std::move(options)), faults_(std::make_unique<FaultTable>()) {
  // The certificate names 127.0.0.1 alone, and nothing else may be reachable.
  if (options_.host != "127.0.0.1") throw std::invalid_argument("the test service binds 127.0.0.1 only");
  if (options_.port < 0 || options_.port > 65535) throw std::invalid_argument("port out of range");
  registerServiceAreas(*this);
}

TestService::~TestService() {
  stop();
}

void TestService::start() {
  if (server_) throw std::logic_error("the test service is already started");
  ignoreBrokenPipes();
  const ThrowawayCa ca = ThrowawayCa::make();
  ca.writeCaPem(caFile());
  server_ = std::make_unique<httplib::SSLServer>(ca.serverCert.get(), ca.serverKey.get());
  if (!server_->is_valid()) throw std::runtime_error("the TLS context could not be set up");
  server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server_->set_payload_max_length(kMaxBodyBytes);
  // Short waits on idle or half-open connections keep stop() quick.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(1, 0);
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    dispatch(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
  } else {
    port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    server_.reset();
    throw std::runtime_error("the test service could not bind 127.0.0.1");
  }
  listenEnded_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // The server's stop() only reaches a server that has begun listening: a
  // stop that came first would leave the thread in accept() for ever, and
  // the join in stop() with it. Return once it listens (or gave up).
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
}

void TestService::stop() {
  faults_->stop();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestService::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::string TestService::url() const {
  return origin() + "/api";
}

void TestService::reset() {
  state_.reset();
  faults_->clear();
  faults_->release();
  log_.clear();
}

void TestService::dispatch(const httplib::Request& request, httplib::Response& response) {
  std::string rest;
  if (control_.owns(request.path, rest)) {
    answer(request, response, control_, rest);
    return;
  }
  std::string apiPath;
  const bool underApi = api_.owns(request.path, apiPath);

  LoggedRequest logged{request.method, request.path, underApi ? apiPath : std::string(), {}, {}, request.body, {}};
  const auto queryStart = request.target.find('?');
  if (queryStart != std::string::npos) logged.query = request.target.substr(queryStart + 1);
  logged.rawPath = request.target.substr(0, queryStart);
  for (const auto& [name, value] : request.headers) {
    if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
      logged.headers.emplace_back(name, value);
    }
  }
  const auto hit = faults_->match(request.method, request.path, logged.apiPath, !bearerToken(request).empty());
  if (hit) logged.fault = hit->spec.label();
  log_.add(std::move(logged));

  if (hit) {
    const InjectedFault& spec = hit->spec;
    switch (spec.kind) {
      case FaultKind::status:
        write(response, faultReply(spec));
        return;
      case FaultKind::noContent:
        response.status = 204;
        return;
      case FaultKind::rateLimit: {
        Reply reply = errorReply(429, "Too many requests.", {}, "rate_limited");
        reply.headers.emplace_back("Retry-After", std::to_string(spec.retryAfterSeconds));
        write(response, reply);
        return;
      }
      case FaultKind::drop:
        dropConnection(request);
        return;
      case FaultKind::hang:
        faults_->hangUntilStop();
        dropConnection(request);
        return;
      case FaultKind::park:
        if (!faults_->park(hit->id)) {
          dropConnection(request);
          return;
        }
        break;
      case FaultKind::delay:
        if (!faults_->sleepFor(spec.delay)) {
          dropConnection(request);
          return;
        }
        break;
      case FaultKind::truncate: {
        auto body = std::make_shared<std::string>(R"({"data":{"message":"This answer is cut short."}})");
        response.status = 200;
        response.set_content_provider(body->size() * 2, "application/json",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        if (offset == 0) sink.write(body->data(), body->size() / 2);
                                        return false;
                                      });
        return;
      }
    }
  }
  if (underApi) {
    answer(request, response, api_, apiPath);
  } else {
    answer(request, response, site_, request.path);
  }
}

void TestService::answer(const httplib::Request& request, httplib::Response& response, Router& router,
                         const std::string& rest) {
  bool pathKnown = false;
  const auto match = router.find(request.method, rest, pathKnown);
  if (!match) {
    write(response, pathKnown ? errorReply(405, "Method not allowed.") : notFound());
    return;
  }
  auto lock = state_.lock();
  ServiceData& data = state_.unlocked();
  data.applyDueChanges();
  RouteRequest call{request, data, match->params};
  call.origin = origin();
  if (!request.is_multipart_form_data() && !request.body.empty()) {
    Json parsed = Json::parse(request.body, nullptr, false);
    if (parsed.is_object()) call.body = std::move(parsed);
  }
  const Access access = match->route->access;
  if (access != Access::open) {
    call.session = data.sessionByToken(bearerToken(request));
    if (call.session == nullptr) {
      write(response, unauthenticated());
      return;
    }
    call.session->lastUsedAt = data.now();
    call.account = data.account(call.session->accountId);
    if (access == Access::signedIn && !call.account->verifiedAt) {
      write(response, errorReply(403, "Your email address is not verified.", {}, "email_unverified"));
      return;
    }
  }
  try {
    write(response, match->route->handler(call));
  } catch (const std::exception& error) {
    write(response, errorReply(500, std::string("Server error: ") + error.what()));
  }
}

}  // namespace lumarex::test_service
