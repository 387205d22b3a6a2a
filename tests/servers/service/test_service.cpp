#include "service/test_service.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "service/throwaway_ca.hpp"

namespace lumarex::test_service {

namespace {

// Bytes moved per read or write of a streamed body.
constexpr std::size_t kStreamChunk = 256 * 1024;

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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when every segment of the path as sent stands for itself: not empty,
// not "." or "..", and holding no "/" once decoded. The HTTP library decodes
// the whole path before it is split, so "%2F" inside an id, a dot segment
// or an empty id would otherwise be matched against another route.
bool segmentsStandAlone(const std::string& rawPath) {
  if (rawPath.empty() || rawPath.front() != '/') return false;
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = rawPath.find('/', start);
    const std::string raw = rawPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
        decoded += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
        i += 2;
      } else {
        decoded += raw[i];
      }
    }
    if (decoded.empty() || decoded == "." || decoded == ".." || decoded.find('/') != std::string::npos) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::optional<std::uint64_t> declaredLength(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return std::nullopt;
  const std::string text = request.get_header_value("Content-Length");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
    return std::nullopt;
  }
  return std::stoull(text);
}

std::string hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

// Reads a request body through the HTTP library's reader into a new file,
// hashing it on the way; the bytes never sit whole in memory.
// `holdAt`: after that many bytes `hold` runs before more are read; it
// answers false to give up the body.
BodyReceipt receiveIntoFile(const httplib::Request& request, const httplib::ContentReader& reader,
                            const std::filesystem::path& file, std::optional<std::uint64_t> holdAt,
                            const std::function<bool()>& hold) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("a blob file could not be created");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
  BodyReceipt receipt;
  bool written = true;
  const auto store = [&](const char* data, std::size_t length) {
    EVP_DigestUpdate(digest.get(), data, length);
    receipt.bytes += length;
    while (length > 0 && written) {
      const ssize_t done = ::write(fd, data, length);
      if (done < 0 && errno == EINTR) continue;
      written = done > 0;
      if (written) {
        data += done;
        length -= static_cast<std::size_t>(done);
      }
    }
    return written;
  };
  const bool read = reader([&](const char* data, std::size_t length) {
    if (holdAt && receipt.bytes + length >= *holdAt) {
      const auto head = static_cast<std::size_t>(*holdAt - receipt.bytes);
      holdAt.reset();
      if (!store(data, head) || !hold()) return false;
      data += head;
      length -= head;
    }
    return store(data, length);
  });
  written = ::close(fd) == 0 && written;
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned sumLength = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &sumLength);
  receipt.sha256 = hex(sum, sumLength);
  const auto declared = declaredLength(request);
  receipt.complete = read && written && (!declared || *declared == receipt.bytes);
  if (!receipt.complete) std::filesystem::remove(file);
  return receipt;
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
  if (options_.threads == 0) throw std::invalid_argument("the test service needs at least one thread");
  const ThrowawayCa ca = ThrowawayCa::make(options_.certificateSlack);
  ca.writeCaPem(caFile());
  std::filesystem::create_directories(blobDir());
  std::filesystem::permissions(blobDir(), std::filesystem::perms::owner_all);
  server_ = std::make_unique<httplib::SSLServer>(ca.serverCert.get(), ca.serverKey.get());
  if (!server_->is_valid()) throw std::runtime_error("the TLS context could not be set up");
  server_->new_task_queue = [threads = options_.threads] { return new httplib::ThreadPool(threads); };
  // The library's cap would also bound streamed bodies; JSON routes are
  // capped here instead: by the declared length before the body is read,
  // and by the length read for chunked bodies.
  server_->set_payload_max_length(std::numeric_limits<std::size_t>::max());
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    const auto declared = declaredLength(request);
    if (!declared || *declared <= options_.maxJsonBodyBytes || isStreamed(request)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    Reply reply = errorReply(413, "The request body is too large.");
    reply.headers.emplace_back("Connection", "close");
    write(response, reply);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Headers and body go out in separate writes; without this each answer
  // on a kept-alive connection waits for the client's delayed ACK.
  server_->set_tcp_nodelay(true);
  // A client keeps its connection for as many requests as it likes (the
  // library's default closes it after five).
  server_->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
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
  // Streamed PUT bodies are handed over unread; the library tries these
  // before it reads a body for the handlers above.
  const auto streamedHandler = [this](const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader) { dispatch(request, response, &reader); };
  for (Router* router : {&api_, &site_}) {
    for (const auto& pattern : router->streamedPathPatterns("PUT")) server_->Put(pattern, streamedHandler);
  }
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

bool TestService::isStreamed(const httplib::Request& request) const {
  std::string rest;
  const Router& router = api_.owns(request.path, rest) ? api_ : site_;
  if (&router == &site_) rest = request.path;
  bool pathKnown = false;
  const auto match = router.find(request.method, rest, pathKnown);
  return match && match->route->streamed;
}

void TestService::dispatch(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader* reader) {
  std::string rest;
  if (control_.owns(request.path, rest)) {
    // Control routes that wait (for parked requests, for the log) run
    // without the state's lock, as streamed routes do.
    bool pathKnown = false;
    const auto match = control_.find(request.method, rest, pathKnown);
    if (match && match->route->streamed) {
      answerStreamed(request, response, *match, nullptr, 0, std::nullopt);
    } else {
      answer(request, response, control_, rest);
    }
    return;
  }
  std::string apiPath;
  const bool underApi = api_.owns(request.path, apiPath);
  const bool streamed = isStreamed(request);

  // Streamed calls log how they ended (status, bytes, device), never their body.
  LoggedRequest logged{request.method,
                       request.path,
                       underApi ? apiPath : std::string(),
                       {},
                       {},
                       streamed ? std::string() : request.body,
                       {}};
  const auto queryStart = request.target.find('?');
  if (queryStart != std::string::npos) logged.query = request.target.substr(queryStart + 1);
  logged.rawPath = request.target.substr(0, queryStart);
  for (const auto& [name, value] : request.headers) {
    if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
      logged.headers.emplace_back(name, value);
    }
  }
  if (!segmentsStandAlone(logged.rawPath)) {
    log_.add(std::move(logged));
    if (reader != nullptr) reader->operator()([](const char*, std::size_t) { return true; });
    write(response, notFound());
    return;
  }
  const auto hit = faults_->match(request.method, request.path, logged.apiPath, !bearerToken(request).empty());
  if (hit) logged.fault = hit->spec.label();
  const long serial = log_.add(std::move(logged));

  // A streamed body that a fault answers before it is read is thrown away,
  // so the connection stays in step for the client's next request.
  const auto discardBody = [reader] {
    if (reader != nullptr) reader->operator()([](const char*, std::size_t) { return true; });
  };
  if (hit) {
    const InjectedFault& spec = hit->spec;
    switch (spec.kind) {
      case FaultKind::status:
        discardBody();
        write(response, faultReply(spec));
        return;
      case FaultKind::noContent:
        discardBody();
        response.status = 204;
        return;
      case FaultKind::rateLimit: {
        discardBody();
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
        if (!faults_->park(hit->id, request.path)) {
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
      case FaultKind::parkAfterBytes:
      case FaultKind::truncateBody:
      case FaultKind::corruptBody:
        break;  // applied to the bytes of streamed routes below
      case FaultKind::truncate: {
        discardBody();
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
  if (streamed) {
    Router& router = underApi ? api_ : site_;
    bool pathKnown = false;
    const auto match = router.find(request.method, underApi ? apiPath : request.path, pathKnown);
    answerStreamed(request, response, *match, reader, serial, hit);
  } else if (underApi) {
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
  if (request.body.size() > options_.maxJsonBodyBytes) {
    write(response, errorReply(413, "The request body is too large."));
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

void TestService::answerStreamed(const httplib::Request& request, httplib::Response& response,
                                 const Router::Match& match, const httplib::ContentReader* reader, long logSerial,
                                 const std::optional<FaultTable::Hit>& hit) {
  const FaultKind faultKind = hit ? hit->spec.kind : FaultKind::status;
  const int faultId = hit ? hit->id : 0;
  const std::uint64_t afterBytes = hit ? hit->spec.afterBytes : 0;
  const std::uint64_t atByte = hit ? hit->spec.atByte : 0;
  const std::string path = request.path;
  FaultTable* faults = faults_.get();
  bool bodyTaken = reader == nullptr;
  std::uint64_t bytesIn = 0;
  StreamedRequest call{
      request, match.params, origin(), declaredLength(request), request.has_header("Transfer-Encoding"), {}};
  call.receive = [&](const std::filesystem::path& file) {
    if (bodyTaken) throw std::logic_error("the body of this call was taken already or there is none");
    bodyTaken = true;
    std::optional<std::uint64_t> holdAt;
    if (faultKind == FaultKind::parkAfterBytes) holdAt = afterBytes;
    const BodyReceipt receipt =
        receiveIntoFile(request, *reader, file, holdAt, [&] { return faults->park(faultId, path); });
    bytesIn = receipt.bytes;
    return receipt;
  };
  StreamedReply reply;
  try {
    reply = match.route->streamed(call);
  } catch (const std::exception& error) {
    reply = StreamedReply{errorReply(500, std::string("Server error: ") + error.what())};
  }
  // A refused body is read and thrown away, so the connection stays in step.
  if (!bodyTaken) {
    reader->operator()([&bytesIn](const char*, std::size_t length) {
      bytesIn += length;
      return true;
    });
  }

  if (!reply.file) {
    write(response, reply.reply);
    log_.settle(logSerial, reply.reply.status, bytesIn, reply.reply.body.size(), reply.device);
    return;
  }
  const int fd = ::open(reply.file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    write(response, notFound());
    log_.settle(logSerial, 404, bytesIn, 0, reply.device);
    return;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  response.status = reply.reply.status;
  for (const auto& [name, value] : reply.reply.headers) response.set_header(name, value);
  // The provider reads the file piece by piece as the connection takes it;
  // the releaser closes it and records what went out.
  auto sent = std::make_shared<std::uint64_t>(0);
  response.set_content_provider(
      size, reply.fileContentType,
      [fd, sent, held = std::make_shared<bool>(false), faults, faultKind, faultId, afterBytes, atByte, path](
          std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::size_t want = std::min(length, kStreamChunk);
        // A held or cut body stops exactly at its byte count.
        const bool stopsHere = (faultKind == FaultKind::parkAfterBytes || faultKind == FaultKind::truncateBody) &&
                               !*held && offset <= afterBytes && offset + want >= afterBytes;
        if (stopsHere) {
          want = static_cast<std::size_t>(afterBytes - offset);
          *held = true;
        }
        std::string buffer(want, '\0');
        const ssize_t done = want == 0 ? 0 : ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (done < 0 || (done == 0 && want > 0)) return false;
        if (faultKind == FaultKind::corruptBody && atByte >= offset &&
            atByte < offset + static_cast<std::size_t>(done)) {
          buffer[atByte - offset] = static_cast<char>(buffer[atByte - offset] ^ 0xff);
        }
        if (done > 0 && !sink.write(buffer.data(), static_cast<std::size_t>(done))) return false;
        *sent += static_cast<std::uint64_t>(done);
        if (stopsHere && faultKind == FaultKind::truncateBody) return false;
        if (stopsHere && faultKind == FaultKind::parkAfterBytes) return faults->park(faultId, path);
        return true;
      },
      [this, fd, sent, logSerial, status = reply.reply.status, bytesIn, device = reply.device](bool) {
        ::close(fd);
        log_.settle(logSerial, status, bytesIn, *sent, device);
      });
}

}  // namespace lumarex::test_service
