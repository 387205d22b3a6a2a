#include "services/http/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <variant>

#include "core/log.hpp"
#include "core/main_context.hpp"
#include "services/http/transfer_pace.hpp"

namespace lumarex {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void initCurlOnce() {
  static CurlGlobal once;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

}  // namespace

namespace detail {

// One request from its start to its answer. The HTTP thread owns the curl
// handles; `home`, `waiting` and `abandoned` belong to the sender's thread.
struct HttpTransfer {
  HttpRequest request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  std::string received;
  std::vector<std::pair<std::string, std::string>> receivedHeaders;
  std::size_t limit = HttpClient::kMaxAnswerBytes;
  bool overLimit = false;
  // The answer's status once its body starts (0 before).
  long status = 0;
  // A failure answer ended at the request's failure limit.
  bool failureCut = false;
  // The answer ended at the request's `stopAfterBytes`.
  bool stopped = false;
  char errorText[CURL_ERROR_SIZE] = {};
  // Attempts to send a request that may go out once only (see prepare).
  int attempts = 0;
  bool resendRefused = false;

  // Streamed exchanges only (HttpClient::transfer).
  bool streamed = false;
  HttpTransferRequest stream;
  std::uint64_t moved = 0;
  bool sourceShort = false;
  bool sinkFailed = false;
  std::optional<TransferPace> pace;
  std::chrono::steady_clock::time_point startedAt{};
  std::chrono::steady_clock::time_point resumeAt{};
  bool paused = false;

  std::variant<std::monostate, HttpResponse, HttpError> outcome;
  glib::MainContext home;
  std::coroutine_handle<> waiting;
  bool abandoned = false;

  ~HttpTransfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
    if (mime != nullptr) curl_mime_free(mime);
  }

  static void wake(std::shared_ptr<HttpTransfer> transfer) {
    GMainContext* context = transfer->home.get();
    postTo(context, [transfer = std::move(transfer)] {
      if (!transfer->abandoned && transfer->waiting) transfer->waiting.resume();
    });
  }
};

}  // namespace detail

using detail::HttpTransfer;

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

namespace {

bool isFailureStatus(long status) {
  return status != 0 && (status < 200 || status > 299);
}

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  const size_t bytes = size * count;
  if (transfer->status == 0) curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->status);
  const auto& stopAfter = transfer->request.stopAfterBytes;
  if (stopAfter && transfer->received.size() + bytes > *stopAfter) {
    // The chunk that passes the mark is kept whole; nothing after it is read.
    transfer->received.append(data, bytes);
    transfer->stopped = true;
    return 0;  // ends the transfer with a write error
  }
  const auto& failureLimit = transfer->request.maxFailureAnswerBytes;
  if (failureLimit && isFailureStatus(transfer->status) &&
      transfer->received.size() + bytes > std::min(*failureLimit, transfer->limit)) {
    transfer->failureCut = true;
    return 0;  // ends the transfer with a write error
  }
  if (transfer->received.size() + bytes > transfer->limit) {
    transfer->overLimit = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->received.append(data, bytes);
  return bytes;
}

// Keeps the header lines of the answer; a new status line (after a redirect
// or a "100 Continue") starts the list again.
size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  const size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer->receivedHeaders.clear();
    return bytes;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || transfer->receivedHeaders.size() >= 200) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  transfer->receivedHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return bytes;
}

// Ends the transfer once its sender has asked to cancel it.
int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<HttpTransfer*>(user);
  return transfer->request.cancel->load() ? 1 : 0;
}

constexpr std::size_t kMaxFailureBodyBytes = 64 * 1024;

// Runs before each attempt to send the request: the first goes out, a
// second (curl's own resend after a reused connection closed) does not.
int refuseSecondAttempt(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  if (++transfer->attempts == 1) return CURL_PREREQFUNC_OK;
  transfer->resendRefused = true;
  return CURL_PREREQFUNC_ABORT;
}

// True while a paced transfer must wait; the loop resumes it at `resumeAt`.
bool holdForPace(HttpTransfer& transfer) {
  if (!transfer.pace || std::chrono::steady_clock::now() >= transfer.resumeAt) return false;
  transfer.paused = true;
  return true;
}

// After a chunk: feeds the sender's activity mark and sets the next resume
// time when the transfer is ahead of its rate.
void countChunk(HttpTransfer& transfer, const char* data, std::size_t bytes) {
  transfer.moved += bytes;
  if (transfer.stream.onChunk) transfer.stream.onChunk(std::string_view(data, bytes));
  if (!transfer.pace) return;
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.startedAt);
  const auto wait = transfer.pace->afterChunk(bytes, elapsed);
  if (wait.count() > 0) transfer.resumeAt = now + wait;
}

size_t sendFromFile(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  if (holdForPace(*transfer)) return CURL_READFUNC_PAUSE;
  const std::uint64_t left = transfer->stream.uploadLength - transfer->moved;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
  if (want == 0) return 0;
  ssize_t got = 0;
  do {
    got = ::pread(transfer->stream.uploadFd, buffer, want, static_cast<off_t>(transfer->moved));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file shrank (or cannot be read): never send fewer bytes than
    // were declared.
    transfer->sourceShort = true;
    return CURL_READFUNC_ABORT;
  }
  countChunk(*transfer, buffer, static_cast<std::size_t>(got));
  return static_cast<size_t>(got);
}

size_t receiveIntoFile(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  const size_t bytes = size * count;
  if (transfer->status == 0) curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->status);
  if (isFailureStatus(transfer->status) || transfer->stream.downloadFd < 0) {
    // A failure answer, or the answer to an upload, is read to its end (the
    // connection stays usable) and only its start kept.
    const std::size_t room = kMaxFailureBodyBytes - std::min(kMaxFailureBodyBytes, transfer->received.size());
    transfer->received.append(data, std::min(room, bytes));
    return bytes;
  }
  if (holdForPace(*transfer)) return CURL_WRITEFUNC_PAUSE;
  const auto& limit = transfer->stream.maxDownloadBytes;
  if (limit && transfer->moved + bytes > *limit) {
    transfer->overLimit = true;
    return 0;
  }
  std::size_t written = 0;
  while (written < bytes) {
    const ssize_t done = ::write(transfer->stream.downloadFd, data + written, bytes - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      transfer->sinkFailed = true;
      return 0;
    }
    written += static_cast<std::size_t>(done);
  }
  countChunk(*transfer, data, bytes);
  return bytes;
}

HttpError failureFor(CURLcode code, const HttpTransfer& transfer) {
  if (transfer.sourceShort) return HttpError(HttpFailure::unreachable, "the file ended before its declared length");
  if (transfer.sinkFailed) return HttpError(HttpFailure::unreachable, "the answer could not be written to the file");
  if (transfer.resendRefused) {
    return HttpError(HttpFailure::unreachable, "the connection closed before an answer; the request is not sent again");
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) return HttpError(HttpFailure::cancelled, "request cancelled");
  if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    return HttpError(HttpFailure::tooLarge, "answer too large");
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return HttpError(HttpFailure::timedOut, "request timed out");
  return HttpError(HttpFailure::unreachable, curl_easy_strerror(code));
}

// Builds the curl handle for one request under the endpoint's rules.
void prepare(HttpTransfer& transfer, const ServiceEndpoint& endpoint) {
  const HttpRequest& request = transfer.request;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) throw HttpError(HttpFailure::unreachable, "no curl handle");
  transfer.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  // Transport rules: https only, also for any redirect, and no redirects
  // unless the request asks for a few; credentials only from the request.
  const HttpRedirectPolicy& redirects = request.redirects;
  const char* schemes = redirects.schemes == HttpSchemes::httpAndHttps ? "http,https" : "https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, redirects.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(redirects.maxRedirects, 0)));
  curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto caFile = endpoint.caFileFor(request.url)) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile->c_str());
  }
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // curl sends a request again, unasked, when a kept-alive connection it
  // reused closes before any answer byte. The service may have acted on the
  // first copy, so any other request than a GET goes out once only: a second
  // attempt is refused before it is sent, and the request fails as
  // unreachable. One that may follow redirects takes a connection of its own
  // instead, as each hop is an attempt of its own.
  if (request.method != "GET") {
    if (request.redirects.maxRedirects > 0) {
      curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, refuseSecondAttempt);
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
      // Only a connection used within the last second is taken: one idle
      // for longer may have been closed by the server meanwhile, and curl
      // takes a close notice waiting in it for a live connection.
      curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 0L);
    }
  }
  transfer.limit = std::min(request.maxAnswerBytes, HttpClient::kMaxAnswerBytes);
  // An answer that stops early is bounded by its stop, whatever length it
  // announces.
  const bool stopsEarly = request.stopAfterBytes && *request.stopAfterBytes < transfer.limit;
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(stopsEarly ? 0 : transfer.limit));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  if (request.cancel) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  for (const auto& [name, value] : request.headers) {
    transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
  }
  // No "100 Continue" round trip before a body.
  transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

  if (request.file) {
    transfer.mime = curl_mime_init(easy);
    curl_mimepart* part = curl_mime_addpart(transfer.mime);
    curl_mime_name(part, request.file->fieldName.c_str());
    curl_mime_filename(part, request.file->fileName.c_str());
    curl_mime_type(part, request.file->contentType.c_str());
    curl_mime_data(part, request.file->bytes.data(), request.file->bytes.size());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    return;
  }
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "HEAD") {
    // An answer to HEAD has no body, whatever length it announces.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  }
  if (request.method != "POST" || !request.body) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

// Turns a prepared handle into a streamed one: the body comes from, or the
// answer goes to, the request's descriptor.
void prepareStreamed(HttpTransfer& transfer) {
  CURL* easy = transfer.easy;
  const HttpTransferRequest& stream = transfer.stream;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stream.connectTimeout.count()));
  // Bytes written to the file are not held, so the answer cap is not theirs.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(stream.maxDownloadBytes ? *stream.maxDownloadBytes : 0));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveIntoFile);
  if (stream.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(stream.uploadLength));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, sendFromFile);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, stream.method.c_str());
  }
  transfer.pace.reset();
  if (TransferPace pace(stream.bytesPerSecond); pace.paced()) transfer.pace = pace;
}

}  // namespace

struct HttpClient::Awaiter {
  HttpClient& client;
  std::shared_ptr<HttpTransfer> transfer;

  Awaiter(HttpClient& owner, std::shared_ptr<HttpTransfer> t) : client(owner), transfer(std::move(t)) {}
  Awaiter(const Awaiter&) = delete;
  Awaiter& operator=(const Awaiter&) = delete;
  // Runs on the sender's thread when the coroutine goes on or is destroyed.
  ~Awaiter() {
    if (transfer) transfer->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    transfer->waiting = waiting;
    transfer->home = currentContextRef();
    client.submit(transfer);
  }
  HttpResponse await_resume() {
    if (auto* error = std::get_if<HttpError>(&transfer->outcome)) throw *error;
    return std::move(std::get<HttpResponse>(transfer->outcome));
  }
};

HttpClient::HttpClient(ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {
  initCurlOnce();
  multi_ = curl_multi_init();
  if (multi_ == nullptr) throw HttpError(HttpFailure::unreachable, "no curl multi handle");
  thread_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
  close();
  curl_multi_cleanup(multi_);
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
  const bool carriesToken = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
    return equalsIgnoringCase(header.first, "Authorization");
  });
  if (carriesToken && !endpoint_.isServiceOrigin(request.url)) {
    throw HttpError(HttpFailure::refused, "a bearer token goes only to the service");
  }
  if (carriesToken && request.redirects.maxRedirects > 0) {
    throw HttpError(HttpFailure::refused, "a request with a bearer token follows no redirect");
  }
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->request = std::move(request);
  prepare(*transfer, endpoint_);
  co_return co_await Awaiter(*this, std::move(transfer));
}

Task<HttpTransferResult> HttpClient::transfer(HttpTransferRequest request) {
  const bool carriesToken = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
    return equalsIgnoringCase(header.first, "Authorization");
  });
  if (carriesToken && !endpoint_.isServiceOrigin(request.url)) {
    throw HttpError(HttpFailure::refused, "a bearer token goes only to the service");
  }
  const bool upload = request.method != "GET";
  if ((upload && request.uploadFd < 0) || (!upload && request.downloadFd < 0)) {
    throw HttpError(HttpFailure::refused, "a streamed exchange needs its file");
  }
  auto transfer = std::make_shared<HttpTransfer>();
  HttpRequest& plain = transfer->request;
  plain.method = upload ? "PUT" : "GET";
  plain.url = request.url;
  plain.headers = request.headers;
  plain.timeout = request.timeout;
  plain.cancel = request.cancel;
  plain.redirects.schemes = request.schemes;
  transfer->streamed = true;
  transfer->stream = std::move(request);
  prepare(*transfer, endpoint_);
  prepareStreamed(*transfer);
  transfer->startedAt = std::chrono::steady_clock::now();
  std::shared_ptr<HttpTransfer> kept = transfer;
  HttpResponse answer = co_await Awaiter(*this, std::move(transfer));
  HttpTransferResult result;
  result.status = answer.status;
  result.bytes = kept->moved;
  if (isFailureStatus(answer.status)) result.failureBody = std::move(answer.body);
  result.headers = std::move(answer.headers);
  co_return result;
}

void HttpClient::submit(std::shared_ptr<HttpTransfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      incoming_.push_back(std::move(transfer));
      curl_multi_wakeup(multi_);
      return;
    }
  }
  transfer->outcome = HttpError(HttpFailure::closed, "client closed");
  HttpTransfer::wake(std::move(transfer));
}

void HttpClient::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    curl_multi_wakeup(multi_);
  }
  if (thread_.joinable()) thread_.join();
}

std::size_t HttpClient::runningCount() {
  std::lock_guard lock(mutex_);
  return running_;
}

void HttpClient::run() {
  std::map<CURL*, std::shared_ptr<HttpTransfer>> active;
  auto finish = [&](CURL* easy, std::variant<std::monostate, HttpResponse, HttpError> outcome) {
    auto found = active.find(easy);
    if (found == active.end()) return;
    std::shared_ptr<HttpTransfer> transfer = std::move(found->second);
    active.erase(found);
    curl_multi_remove_handle(multi_, easy);
    transfer->outcome = std::move(outcome);
    HttpTransfer::wake(std::move(transfer));
  };
  for (;;) {
    bool closing = false;
    {
      std::lock_guard lock(mutex_);
      closing = closing_;
      while (!incoming_.empty()) {
        auto transfer = std::move(incoming_.front());
        incoming_.pop_front();
        if (closing) {
          transfer->outcome = HttpError(HttpFailure::closed, "client closed");
          HttpTransfer::wake(std::move(transfer));
          continue;
        }
        curl_multi_add_handle(multi_, transfer->easy);
        active.emplace(transfer->easy, std::move(transfer));
      }
      running_ = active.size();
    }
    if (closing) {
      while (!active.empty()) finish(active.begin()->first, HttpError(HttpFailure::closed, "client closed"));
      std::lock_guard lock(mutex_);
      running_ = 0;
      return;
    }
    // Paced transfers whose wait is over go on; cancelled ones end even
    // while paused (no progress callback runs then).
    auto nextResume = std::chrono::steady_clock::time_point::max();
    std::vector<CURL*> cancelled;
    for (auto& [easy, transfer] : active) {
      if (transfer->request.cancel && transfer->request.cancel->load()) {
        cancelled.push_back(easy);
        continue;
      }
      if (!transfer->paused) continue;
      if (std::chrono::steady_clock::now() >= transfer->resumeAt) {
        transfer->paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
      }
    }
    for (CURL* easy : cancelled) finish(easy, HttpError(HttpFailure::cancelled, "request cancelled"));
    int stillRunning = 0;
    curl_multi_perform(multi_, &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      auto found = active.find(easy);
      if (found == active.end()) continue;
      HttpTransfer& transfer = *found->second;
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      // A failure answer that announced a length above every limit ends
      // before its body, and is cut like one that grew too large.
      const bool failureTooLarge = transfer.request.maxFailureAnswerBytes && isFailureStatus(status) &&
                                   (transfer.failureCut || code == CURLE_FILESIZE_EXCEEDED);
      if (transfer.stopped) {
        finish(easy, HttpResponse{static_cast<int>(status), std::move(transfer.received), true,
                                  std::move(transfer.receivedHeaders)});
      } else if (code == CURLE_OK) {
        finish(easy, HttpResponse{static_cast<int>(status), std::move(transfer.received), false,
                                  std::move(transfer.receivedHeaders)});
      } else if (failureTooLarge) {
        finish(easy, HttpResponse{static_cast<int>(status), std::move(transfer.received), true,
                                  std::move(transfer.receivedHeaders)});
      } else {
        finish(easy, failureFor(code, transfer));
      }
    }
    {
      std::lock_guard lock(mutex_);
      running_ = active.size();
    }
    for (const auto& [easy, transfer] : active) {
      if (transfer->paused) nextResume = std::min(nextResume, transfer->resumeAt);
    }
    int waitMs = 1000;
    if (nextResume != std::chrono::steady_clock::time_point::max()) {
      const auto until = std::chrono::ceil<std::chrono::milliseconds>(nextResume - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::clamp<std::int64_t>(until.count(), 0, 1000));
    }
    curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
  }
}

}  // namespace lumarex
