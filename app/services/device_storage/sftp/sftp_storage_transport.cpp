/*
 * Runs storage operations over one SFTP connection, made when first needed, without blocking the
 * main loop. An operation takes its turn in a queue, checks that the connection is alive, then
 * hands its blocking libssh work to a single worker thread that shares the session. Connecting
 * goes through key import, TCP connect, key exchange, host key check and sign-in in that order, so
 * the password is not sent before the key is accepted. Deadlines and stall watches shut the
 * socket, which makes the blocked call fail, and that failure is then reported as a timeout.
 * Closing is final.
 */
#include "services/device_storage/sftp/sftp_storage_transport.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <atomic>
#include <coroutine>
#include <mutex>
#include <type_traits>
#include <utility>

#include "core/cancelled.hpp"
#include "core/on_worker.hpp"
#include "models/own_storage/secret_text.hpp"
#include "services/device_storage/device_storage_probe.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/device_storage/sftp/sftp_session.hpp"
#include "services/device_storage/sftp/sftp_storage_exception.hpp"
#include "services/sync/sync_transfer_errors.hpp"
#include "services/sync/transfer_watchdog.hpp"

namespace lumarex {

namespace {

// A copy of a password, passphrase or key for the worker, wiped when the
// last job that holds it is done.
struct WipedText {
  std::string text;
  explicit WipedText(std::string value) : text(std::move(value)) {}
  // Not copyable, so jobs share one instance through a shared_ptr; a std::function needs captures
  // it can copy, and the pointer gives it that without duplicating the text.
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { wipeSecretText(text); }
};

// The host key was refused (the reason is in the transport's problem).
struct HostKeyRefused {};

// The TCP connection made by GIO on the main loop. Destroying the waiting
// coroutine cancels the connect; a late answer then reaches nobody.
class SocketConnect {
 public:
  // The cancellable is borrowed: the caller's reference must outlast this object, because the
  // destructor may still cancel through it.
  SocketConnect(const SftpAddress& address, GCancellable* cancellable)
      : host_(address.host), port_(address.port), cancellable_(cancellable), state_(std::make_shared<State>()) {}
  SocketConnect(const SocketConnect&) = delete;
  SocketConnect& operator=(const SocketConnect&) = delete;
  // Runs at the end of the await expression, or when the waiting coroutine is destroyed. In the
  // second case `finished` is still false, and `abandoned` is set before the cancel so that `done`
  // never resumes a handle that is gone.
  ~SocketConnect() {
    if (!state_->finished) {
      state_->abandoned = true;
      g_cancellable_cancel(cancellable_);
    }
  }

  bool await_ready() const noexcept { return false; }
  // The callback gets its own heap-allocated shared_ptr, so the state survives this object until
  // the answer arrives. The handle is stored before the connect starts, since `done` resumes
  // through it.
  void await_suspend(std::coroutine_handle<> waiting) {
    state_->waiting = waiting;
    GSocketClient* client = g_socket_client_new();
    GSocketConnectable* target = g_network_address_new(host_.c_str(), static_cast<guint16>(port_));
    g_socket_client_connect_async(client, target, cancellable_, &SocketConnect::done,
                                  new std::shared_ptr<State>(state_));
    // The pending connect holds the references it needs, so ours can go at once.
    g_object_unref(target);
    g_object_unref(client);
  }
  // Our own descriptor of the connected socket.
  int await_resume() {
    if (state_->error) {
      // A cancelled connect must surface as Cancelled, or closing the transport would read as an
      // unreachable host.
      if (g_error_matches(state_->error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) throw Cancelled();
      throw SftpStorageException("Could not reach " + host_ + ": " + state_->error->message);
    }
    GSocket* socket = g_socket_connection_get_socket(state_->connection);
    // libssh sets TCP_NODELAY only on sockets it opens itself; without it
    // small SFTP requests wait for delayed acknowledgements.
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    // The descriptor is duplicated because the GIO connection closes its own when the state is
    // freed; the duplicate keeps the TCP connection open. Close-on-exec keeps it out of child
    // processes.
    const int fd = ::fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw SftpStorageException("Could not reach " + host_ + ": " + g_strerror(errno));
    return fd;
  }

 private:
  // Owned jointly by the awaiting object and the pending callback. Whichever goes last frees the
  // connection or the error, so an answer that comes after the wait was given up does not leak.
  struct State {
    std::coroutine_handle<> waiting;
    bool finished = false;
    bool abandoned = false;
    GSocketConnection* connection = nullptr;
    GError* error = nullptr;
    ~State() {
      if (connection) g_object_unref(connection);
      if (error) g_error_free(error);
    }
  };

  // Takes the heap-allocated pointer back first, so that it is freed on both paths. `finished` has
  // to be set before the resume: the resumed coroutine destroys the SocketConnect, whose
  // destructor would otherwise cancel a connect that is already done.
  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    const std::shared_ptr<State> state = *holder;
    state->connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &state->error);
    state->finished = true;
    if (!state->abandoned) state->waiting.resume();
  }

  std::string host_;
  int port_;
  GCancellable* cancellable_;
  std::shared_ptr<State> state_;
};

// Tells whether the connection was lost, as opposed to refused. A refused sign-in or a failed key
// exchange gives false, so `connect` does not try those again.
bool droppedWhileAsking(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SshClientFailure& client) {
    return client.kind() == SshClientFailure::Kind::authenticationAborted ||
           client.kind() == SshClientFailure::Kind::socket;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The stall watch of one transfer, and for downloads the longest gap between
// chunks. The worker reports chunks through the relay, which forgets the
// watchdogs before they go.
struct SftpStorageTransport::Watch {
  // Kept apart from the Watch because the worker's job may outlive it, for instance when the
  // awaiting coroutine is destroyed in mid-transfer. A later mark then finds null pointers and
  // does nothing, and the mutex keeps a watchdog from being destroyed while a mark uses it.
  struct Relay {
    std::mutex mutex;
    TransferWatchdog* stall = nullptr;
    TransferWatchdog* gap = nullptr;
    void mark() {
      std::lock_guard lock(mutex);
      if (stall) stall->markActivity();
      if (gap) gap->markActivity();
    }
  };

  Watch(const Clock& clock, Timers& timers, const std::shared_ptr<SftpSession>& session,
        std::chrono::milliseconds stallLimit, std::chrono::milliseconds checkEvery,
        std::optional<std::chrono::milliseconds> gapLimit) {
    // Both watchdogs act alike: the shut socket makes the worker's blocked call fail, and
    // `operate` then asks the watch which limit was passed. The session is captured by shared_ptr,
    // so the action does not depend on the transport.
    const auto drop = [session] { session->shutdownSocket(); };
    stall = std::make_unique<TransferWatchdog>(clock, timers, drop, stallLimit, checkEvery);
    if (gapLimit) gap = std::make_unique<TransferWatchdog>(clock, timers, drop, *gapLimit, checkEvery);
    relay->stall = stall.get();
    relay->gap = gap.get();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    {
      std::lock_guard lock(relay->mutex);
      relay->stall = nullptr;
      relay->gap = nullptr;
    }
    stall->stop();
    if (gap) gap->stop();
  }

  // Called by `operate` once it has its turn and a connection, so time spent queueing, connecting
  // or waiting for the host key answer does not count as a stall.
  void start() {
    stall->start();
    if (gap) gap->start();
  }
  bool stalled() const { return stall->stalled(); }
  // False when there is no gap limit, as for uploads.
  bool gapPassed() const { return gap && gap->stalled(); }
  std::function<void()> onActivity() const {
    return [relay = relay] { relay->mark(); };
  }

  std::shared_ptr<Relay> relay = std::make_shared<Relay>();
  std::unique_ptr<TransferWatchdog> stall;
  std::unique_ptr<TransferWatchdog> gap;
};

// Makes no connection yet; the first operation does. The pool has exactly one thread because a
// libssh session must not be used from several.
SftpStorageTransport::SftpStorageTransport(DeviceStorageCredentials credentials, ConfirmHostKey confirmHostKey,
                                           SftpTimings timings)
    : credentials_(std::move(credentials)),
      confirmHostKey_(std::move(confirmHostKey)),
      timings_(timings),
      session_(std::make_shared<SftpSession>()),
      pool_(std::make_shared<WorkerPool>(1)) {}

SftpStorageTransport::~SftpStorageTransport() {
  close();
}

// May be called more than once; the destructor calls it too. `closed_` is set first, so a
// coroutine that resumes because of the cancel or the shut socket already sees it. The drop is
// posted before the pool is given away, as `pool_` is null afterwards.
void SftpStorageTransport::close() {
  if (closed_) return;
  closed_ = true;
  if (connecting_) g_cancellable_cancel(connecting_);
  session_->closeForGood();
  // The connection goes on its own thread; that thread's join (it may be
  // inside a libssh call until the shut socket wakes it) is left to the I/O
  // lane, never waited for here.
  pool_->post([session = session_] { session->drop(); });
  WorkerLanes::process().pool(Lane::io).post([pool = std::move(pool_)]() mutable { pool.reset(); });
}

// Parsed anew from the credentials on each call, and throws before any network use when the base
// URL is not a valid SFTP address.
SftpAddress SftpStorageTransport::address() const {
  std::optional<SftpAddress> parsed = SftpAddress::parse(credentials_.baseUrl);
  if (!parsed) throw SftpStorageException(sftp_messages::kAddressInvalid);
  return *parsed;
}

// The gate to the worker: after `close` the pool has been moved away, so a late caller gets
// Cancelled instead of a null pointer.
WorkerPool& SftpStorageTransport::worker() {
  if (closed_ || !pool_) throw Cancelled();
  return *pool_;
}

// Runs one job on the worker with a deadline. A blocking libssh call cannot be interrupted
// directly, so the timer shuts the socket and the job fails by itself. The clock starts before the
// job is posted, so waiting for the worker counts too. `fired` is declared before the timer so
// that it outlives the callback that writes to it.
template <typename R>
Task<R> SftpStorageTransport::onSession(std::function<R(SftpSession&)> job, std::chrono::milliseconds limit,
                                        bool* timedOut) {
  bool fired = false;
  Timer timer = timers_.once(limit, [session = session_, &fired] {
    fired = true;
    session->shutdownSocket();
  });
  auto run = [session = session_, job = std::move(job)]() { return job(*session); };
  try {
    if constexpr (std::is_void_v<R>) {
      co_await onWorker(worker(), std::move(run));
      co_return;
    } else {
      co_return co_await onWorker(worker(), std::move(run));
    }
  } catch (...) {
    // Reported on failure alone: a job that succeeds just as the timer fires keeps its result.
    if (timedOut) *timedOut = fired;
    throw;
  }
}

// The path of every storage operation: queue, connect if needed, run, then translate the failure.
// The turn is held until this coroutine ends, so operations and connection attempts do not
// interleave on the session. `limit` covers the body, not the queueing or the connecting.
template <typename R>
Task<R> SftpStorageTransport::operate(std::function<R(SftpSession&)> body, std::chrono::milliseconds limit,
                                      Watch* watch) {
  // Read before queueing, so an invalid address fails at once.
  const std::string host = address().host;
  // Noted before waiting for the turn, which lets `ensureConnected` see whether an attempt was
  // made in the meantime.
  const std::uint64_t attemptsBefore = attempts_;
  AsyncQueue::Turn turn = co_await turns_.acquire();
  if (closed_) throw Cancelled();
  co_await ensureConnected(attemptsBefore);
  if (watch) watch->start();
  bool timedOut = false;
  std::exception_ptr failure;
  try {
    if constexpr (std::is_void_v<R>) {
      co_await onSession<R>(std::move(body), limit, &timedOut);
      co_return;
    } else {
      co_return co_await onSession<R>(std::move(body), limit, &timedOut);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A timeout shows up as a plain socket failure, so the causes are checked before the failure
  // itself. The stall comes first and wins when several limits were passed.
  if (watch && watch->stalled()) throw SyncTransferTimeout(SyncTransferTimeout::kStalled);
  if (timedOut || (watch && watch->gapPassed())) throw SyncTransferTimeout(SyncTransferTimeout::kTimedOut);
  std::rethrow_exception(sftpConnectFailure(failure, host));
}

// Example: two callers queue while `attempts_` is 3. The first makes attempt 4 and fails; the
// second sees 4 > 3 and gets the same failure without connecting again. A call that starts later
// notes 4, finds 4 > 4 false and makes attempt 5.
Task<void> SftpStorageTransport::ensureConnected(std::uint64_t attemptsBefore) {
  // Asked on the worker because the session belongs to that thread.
  const bool alive =
      co_await onSession<bool>([](SftpSession& session) { return session.connected(); }, timings_.request);
  if (closed_) throw Cancelled();
  if (alive) co_return;
  // Callers that waited while an attempt ran share its outcome.
  if (attempts_ > attemptsBefore && lastAttemptFailure_) std::rethrow_exception(lastAttemptFailure_);
  ++attempts_;
  std::exception_ptr failure;
  try {
    co_await connect();
  } catch (...) {
    failure = std::current_exception();
  }
  // Null after a success, so a waiting caller that finds the connection lost again makes a new
  // attempt instead of sharing an old failure.
  lastAttemptFailure_ = failure;
  if (failure) std::rethrow_exception(failure);
}

// Starts from a dropped session, makes one attempt, or two if the connection was lost after the
// user accepted the host key, and turns what failed into the exception the caller sees.
Task<void> SftpStorageTransport::connect() {
  co_await onSession<void>([](SftpSession& session) { session.drop(); }, timings_.request);
  hostKeyProblem_ = HostKeyProblem::none;
  const SftpAddress address = this->address();
  std::optional<std::string> pinned = credentials_.hostKeyFingerprint;
  // An empty stored fingerprint counts as no pin, otherwise it would be compared and refuse every
  // key.
  if (pinned && pinned->empty()) pinned.reset();
  bool asked = false;
  std::exception_ptr failure;
  try {
    co_await attempt(address, pinned, asked);
    co_return;
  } catch (...) {
    // A catch handler may not contain co_await, so the failure is carried out of it before the
    // drop and the second attempt.
    failure = std::current_exception();
  }
  // A yes that came after the server stopped waiting for the sign-in (its
  // login grace time): once more with that key pinned, never asking again.
  if (asked && !closed_ && droppedWhileAsking(failure)) {
    co_await onSession<void>([](SftpSession& session) { session.drop(); }, timings_.request);
    failure = nullptr;
    try {
      // With the accepted fingerprint as the pin, a server that now shows another key is refused
      // as changed, and the question is not repeated.
      co_await attempt(address, acceptedFingerprint_, asked);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Leaves no half-made connection behind. Once closed, `worker` would throw Cancelled here and
  // hide the failure, and `close` has posted its own drop.
  if (!closed_) co_await onSession<void>([](SftpSession& session) { session.drop(); }, timings_.request);
  try {
    std::rethrow_exception(failure);
  } catch (const HostKeyRefused&) {
    // A no from the user gets its own message. Both a changed key and a key that nobody could be
    // asked about are reported as hostKeyChanged.
    if (hostKeyProblem_ == HostKeyProblem::declined) throw SftpStorageException(sftp_messages::kNotTrusted);
    throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::hostKeyChanged, StorageKind::sftp);
  } catch (const SshClientFailure&) {
    std::rethrow_exception(sftpConnectFailure(failure, address.host));
  }
}

// One pass from key import to an open SFTP channel. `pinned` decides whether the host key is
// compared or put to the user; `asked` becomes true only after a timely yes, which is what permits
// the second attempt in `connect`.
Task<void> SftpStorageTransport::attempt(const SftpAddress& address, const std::optional<std::string>& pinned,
                                         bool& asked) {
  // The key is read before the socket is opened, so a bad key or passphrase fails without
  // contacting the server. With a key, the password field serves as its passphrase.
  if (credentials_.usesPrivateKey()) {
    auto key = std::make_shared<WipedText>(*credentials_.privateKey);
    auto passphrase = std::make_shared<WipedText>(credentials_.password);
    co_await onSession<void>(
        [key, passphrase](SftpSession& session) { session.importKey(key->text, passphrase->text); }, timings_.request);
  }
  const int fd = co_await openSocket(address);
  // When the user will be asked, this limit bounds the key exchange and, through the check after
  // the answer, the exchange and the question together.
  const auto handshakeLimit = confirmHostKey_ && !pinned ? timings_.handshakeAsking : timings_.handshake;
  const auto startedAt = std::chrono::steady_clock::now();
  const std::string user = credentials_.username;
  // The session owns the socket once its job runs; a job given up before
  // that leaves it here to close.
  auto handed = std::make_shared<std::atomic<bool>>(false);
  SftpHostKeySeen seen;
  try {
    seen = co_await onSession<SftpHostKeySeen>(
        [fd, address, user, handed](SftpSession& session) {
          // Set before the handshake call, because the session owns the descriptor even if the
          // handshake throws; closing it here as well could hit an unrelated descriptor with the
          // same number.
          handed->store(true);
          return session.handshake(fd, address.host, address.port, user);
        },
        handshakeLimit);
  } catch (...) {
    if (!handed->load()) ::close(fd);
    throw;
  }
  // This check stands between the key exchange and the sign-in: every branch that does not accept
  // the key throws, so the password is not sent.
  if (pinned) {
    if (*pinned != seen.fingerprint) {
      hostKeyProblem_ = HostKeyProblem::changed;
      throw HostKeyRefused{};
    }
  } else if (!confirmHostKey_) {
    hostKeyProblem_ = HostKeyProblem::unconfirmed;
    throw HostKeyRefused{};
  } else {
    const bool yes = co_await confirmHostKey_(seen.type, seen.fingerprint);
    // Closed while the question was open: that counts as no.
    if (closed_) throw Cancelled();
    if (!yes) {
      hostKeyProblem_ = HostKeyProblem::declined;
      throw HostKeyRefused{};
    }
    // Counted from before the key exchange. With a limit of, say, 120 s, an exchange of 5 s and a
    // yes after 118 s make 123 s, which is too late. `asked` is still false then, so no second
    // attempt follows.
    if (std::chrono::steady_clock::now() - startedAt > handshakeLimit) {
      throw SshClientFailure(SshClientFailure::Kind::handshake, "The host key was not answered in time.");
    }
    asked = true;
  }
  // Kept for the second attempt in `connect`, so it must be set before the sign-in that may fail.
  acceptedFingerprint_ = seen.fingerprint;
  auto password = std::make_shared<WipedText>(credentials_.password);
  co_await onSession<void>([password](SftpSession& session) { session.signIn(password->text); }, timings_.signIn);
  co_await onSession<void>([](SftpSession& session) { session.openSubsystem(); }, timings_.subsystem);
}

Task<int> SftpStorageTransport::openSocket(const SftpAddress& address) {
  // `close` cancels the connect through `connecting_` while it runs; the
  // guard forgets it however the connect ends, also when the waiting
  // coroutine is destroyed.
  struct Connecting {
    // A reference to the transport's `connecting_`, cleared only while it still holds this guard's
    // cancellable. The guard owns the reference and is destroyed after the SocketConnect that
    // borrows it.
    GCancellable*& slot;
    GCancellable* cancellable;
    ~Connecting() {
      if (slot == cancellable) slot = nullptr;
      g_object_unref(cancellable);
    }
  } connecting{connecting_, g_cancellable_new()};
  connecting_ = connecting.cancellable;
  const int fd = co_await SocketConnect(address, connecting.cancellable);
  // The connect can succeed just before `close` runs; the descriptor has no other owner yet, so it
  // is closed here.
  if (closed_) {
    ::close(fd);
    throw Cancelled();
  }
  co_return fd;
}

Task<bool> SftpStorageTransport::exists(std::string key) {
  assertSafeObjectKey(key);
  const std::string path = address().pathFor(key);
  co_return co_await operate<bool>([path](SftpSession& session) { return session.stat(path).has_value(); },
                                   timings_.request);
}

// Writes to the object's path plus ".part", which the session then moves into place. The unnamed
// argument is not used. The watch is local to this coroutine and so outlives the `operate` call
// that starts and questions it.
Task<void> SftpStorageTransport::upload(std::uint64_t size, std::string, std::string key, std::filesystem::path source,
                                        std::chrono::milliseconds timeout, SyncTransferLimits limits) {
  assertSafeObjectKey(key);
  const SftpAddress address = this->address();
  const std::string path = address.pathFor(key);
  const std::vector<std::string> folders = address.foldersFor(key);
  Watch watch(clock_, timers_, session_, limits.stallLimit, timings_.stallCheckEvery, std::nullopt);
  co_await operate<void>(
      [=, writeSize = timings_.writeSize, onActivity = watch.onActivity()](SftpSession& session) {
        try {
          session.makeFolders(folders, session.createdFolders);
          session.upload(source, size, path, path + ".part", limits, writeSize, onActivity);
        } catch (const SftpStorageException& failure) {
          // A 404 means that a folder remembered as made is gone from the server. Forgetting them
          // all makes the next upload create its folders again; this one still fails.
          if (failure.storageStatus() == 404) session.createdFolders.clear();
          throw;
        }
      },
      timeout, &watch);
}

// Unlike an upload, a download is also held to the longest allowed gap between chunks. Passing
// that gap is reported as timed out, passing the stall limit as stalled.
Task<void> SftpStorageTransport::downloadToFile(SyncTransferLimits limits, std::string key,
                                                std::filesystem::path localPath, std::chrono::milliseconds timeout) {
  assertSafeObjectKey(key);
  const std::string path = address().pathFor(key);
  Watch watch(clock_, timers_, session_, limits.stallLimit, timings_.stallCheckEvery, timings_.readGap);
  co_await operate<void>([=, onActivity = watch.onActivity()](
                             SftpSession& session) { session.download(path, localPath, limits, onActivity); },
                         timeout, &watch);
}

// Also removes the ".part" file that an interrupted upload may have left. Missing files are
// accepted, so deleting twice succeeds.
Task<void> SftpStorageTransport::deleteObject(std::string key) {
  assertSafeObjectKey(key);
  const std::string path = address().pathFor(key);
  co_await operate<void>(
      [path](SftpSession& session) {
        session.remove(path, true);
        session.remove(path + ".part", true);
      },
      timings_.request);
}

// Gives nullopt when there is no marker file; otherwise the result is whatever id the marker's
// bytes yield.
Task<std::optional<std::string>> SftpStorageTransport::readLocationId() {
  const std::string path = address().pathFor(kDeviceStorageMarkerName);
  // Only the head is read: a huge marker never fills memory.
  const std::optional<std::string> bytes = co_await operate<std::optional<std::string>>(
      [path](SftpSession& session) { return session.readHead(path, kDeviceStorageMarkerReadLimit); }, timings_.request);
  if (!bytes) co_return std::nullopt;
  co_return deviceStorageMarkerId(*bytes);
}

// Makes the folders first, then writes the marker in place, without the ".part" step that `upload`
// uses.
Task<void> SftpStorageTransport::writeLocationId(std::string id) {
  const SftpAddress address = this->address();
  const std::string path = address.pathFor(kDeviceStorageMarkerName);
  const std::vector<std::string> folders = address.foldersFor("");
  const std::string bytes = deviceStorageMarkerBytes(id);
  co_await operate<void>(
      [=](SftpSession& session) {
        session.makeFolders(folders, session.createdFolders);
        session.writeFile(path, bytes);
      },
      timings_.request);
}

// Tries the storage for real in a folder named from the current time: connect, write, read,
// delete. A failed connect ends the list after one entry; otherwise all four steps run, so the
// delete step gets its chance to clean up even when the write or read failed.
Task<std::vector<DeviceStorageCheck>> SftpStorageTransport::probe() {
  // Gives a fixed text for a host key problem and nullopt for any other failure.
  const auto describe = [](const std::exception_ptr& failure) -> std::optional<std::string> {
    try {
      std::rethrow_exception(failure);
    } catch (const DeviceStorageUnavailableException& unavailable) {
      if (unavailable.reason() == DeviceStorageUnavailableReason::hostKeyChanged) {
        return std::string(sftp_messages::kHostKeyChanged);
      }
    } catch (...) {
    }
    return std::nullopt;
  };
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
  const std::string folder = deviceStorageProbeFolder(millis);
  const std::string file = deviceStorageProbeFilePath(folder);
  std::vector<DeviceStorageCheck> checks;

  // The captures live in the lambda object, not in the coroutine's frame, so the lambda has to
  // stay alive until its task is done. Passes when the root exists and is a directory once the
  // folders are made.
  checks.push_back(co_await runDeviceStorageProbeStep(
      "connect",
      [this, folder, file]() -> Task<bool> {
        const SftpAddress address = this->address();
        const std::vector<std::string> folders = address.foldersFor(file);
        const std::string root = address.rootPath;
        co_return co_await operate<bool>(
            [folders, root](SftpSession& session) {
              session.makeFolders(folders, session.createdFolders);
              const std::optional<SftpStat> stat = session.stat(root);
              return stat && stat->directory;
            },
            timings_.request);
      },
      describe));
  if (!checks.back().passed) co_return checks;

  checks.push_back(co_await runDeviceStorageProbeStep(
      "write",
      [this, file]() -> Task<bool> {
        gchar* name = nullptr;
        const int fd = g_file_open_tmp("lumarex-probe-XXXXXX", &name, nullptr);
        if (fd < 0) throw std::runtime_error("The probe file could not be made on this device.");
        const std::string local(name);
        g_free(name);
        const std::string_view text = kDeviceStorageProbeText;
        // A short write counts as a failure, just like -1, since the read step compares the
        // content.
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        // Held back so that the local file is removed whether or not the upload worked.
        std::exception_ptr failure;
        try {
          if (!written) throw std::runtime_error("The probe file could not be written on this device.");
          co_await upload(text.size(), "text/plain", file, local, timings_.request, SyncTransferLimits{});
        } catch (...) {
          failure = std::current_exception();
        }
        g_unlink(local.c_str());
        if (failure) std::rethrow_exception(failure);
        co_return true;
      },
      describe));

  checks.push_back(co_await runDeviceStorageProbeStep(
      "read",
      [this, file]() -> Task<bool> {
        const std::string path = address().pathFor(file);
        const std::optional<std::string> bytes = co_await operate<std::optional<std::string>>(
            [path](SftpSession& session) { return session.readHead(path, 4096); }, timings_.request);
        // A missing file and wrong content both fail the step without an exception.
        co_return bytes&& isDeviceStorageProbeText(*bytes);
      },
      describe));

  checks.push_back(co_await runDeviceStorageProbeStep(
      "delete",
      [this, folder, file]() -> Task<bool> {
        co_await deleteObject(file);
        const std::string path = address().pathFor(folder);
        co_await operate<void>(
            [path](SftpSession& session) {
              // The folder must be empty to be removed, so the file and its ".part" go first. Its
              // entry in `createdFolders` goes too, or a later `makeFolders` would take the folder
              // as still there.
              session.removeFolder(path);
              session.createdFolders.erase(path);
            },
            timings_.request);
        // Passes only if the server no longer has the file.
        co_return !(co_await exists(file));
      },
      describe));
  co_return checks;
}

// Uses the default timings; no connection is made until the first operation.
std::shared_ptr<DeviceStorageTransport> createSftpStorageTransport(const DeviceStorageCredentials& credentials,
                                                                   ConfirmHostKey confirmHostKey) {
  return std::make_shared<SftpStorageTransport>(credentials, std::move(confirmHostKey));
}

}  // namespace lumarex
