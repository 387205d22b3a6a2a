#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async_queue.hpp"
#include "core/clock.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"
#include "core/worker_pool.hpp"
#include "models/own_storage/device_storage_credentials.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/sftp/sftp_address.hpp"

namespace lumarex {

class SftpSession;

// The time limits of the SFTP transport; tests shorten them.
struct SftpTimings {
  // The key exchange; with someone to ask about a new host key, the limit
  // also covers the question.
  std::chrono::milliseconds handshake{std::chrono::seconds(30)};
  std::chrono::milliseconds handshakeAsking{std::chrono::seconds(600)};
  std::chrono::milliseconds signIn{std::chrono::seconds(30)};
  std::chrono::milliseconds subsystem{std::chrono::seconds(60)};
  // Each request that is not a transfer (stat, delete, the marker).
  std::chrono::milliseconds request{std::chrono::seconds(60)};
  // The longest wait for the next chunk of a download.
  std::chrono::milliseconds readGap{std::chrono::seconds(120)};
  // How often the stall watch looks.
  std::chrono::milliseconds stallCheckEvery{std::chrono::seconds(10)};
  // The size of one upload write: one write per round trip.
  std::size_t writeSize = 128 * 1024;
};

// DeviceStorageTransport over SSH with SFTP (libssh). The server's host key
// is pinned by its fingerprint: a new one is asked about once
// (`confirmHostKey`), a changed one or one nobody can ask about is refused
// before any sign-in. Uploads go to "<object>.part", are size-checked and
// then moved into place.
//
// Threads: libssh blocks, and a session is not thread-safe, so each
// transport owns one worker thread that holds the SSH and SFTP sessions
// and runs their jobs in order; every result resumes its caller on the
// main loop. Operations of one transport run one at a time (a caller that
// comes while another operation runs waits its turn), so that each time
// limit covers only its own operation. Every time limit is a main-loop
// timer that ends the work by shutting the socket down. The TCP connection
// is made by GIO on the main loop, so a lookup can be abandoned.
//
// Callers that arrive while a connection attempt runs share its outcome.
// The accepted fingerprint survives drops and failed attempts.
class SftpStorageTransport final : public DeviceStorageTransport {
 public:
  SftpStorageTransport(DeviceStorageCredentials credentials, ConfirmHostKey confirmHostKey, SftpTimings timings = {});
  ~SftpStorageTransport() override;
  SftpStorageTransport(const SftpStorageTransport&) = delete;
  SftpStorageTransport& operator=(const SftpStorageTransport&) = delete;

  StorageKind kind() const override { return StorageKind::sftp; }
  std::optional<std::string> hostKeyFingerprint() const override { return acceptedFingerprint_; }
  Task<std::vector<DeviceStorageCheck>> probe() override;
  Task<bool> exists(std::string key) override;
  Task<void> upload(std::uint64_t size, std::string contentType, std::string key, std::filesystem::path source,
                    std::chrono::milliseconds timeout, SyncTransferLimits limits = {}) override;
  Task<void> downloadToFile(SyncTransferLimits limits, std::string key, std::filesystem::path localPath,
                            std::chrono::milliseconds timeout) override;
  Task<void> deleteObject(std::string key) override;
  Task<std::optional<std::string>> readLocationId() override;
  Task<void> writeLocationId(std::string id) override;
  // Never blocks: cancels a TCP connect, shuts the socket down and leaves
  // the join of the worker thread to the I/O lane. A question still open
  // counts as no. Operations still waiting end (Cancelled, or their
  // failure); later ones end with Cancelled.
  void close() override;

 private:
  enum class HostKeyProblem { none, changed, unconfirmed, declined };
  struct Watch;

  SftpAddress address() const;
  WorkerPool& worker();
  // Runs `job` on the worker within `limit`; a limit that passes shuts the
  // socket down and sets `*timedOut`.
  template <typename R>
  Task<R> onSession(std::function<R(SftpSession&)> job, std::chrono::milliseconds limit, bool* timedOut = nullptr);
  // One operation: its turn, the connection, then `body` within `limit`.
  template <typename R>
  Task<R> operate(std::function<R(SftpSession&)> body, std::chrono::milliseconds limit, Watch* watch = nullptr);
  Task<void> ensureConnected(std::uint64_t attemptsBefore);
  Task<void> connect();
  Task<void> attempt(const SftpAddress& address, const std::optional<std::string>& pinned, bool& asked);
  Task<int> openSocket(const SftpAddress& address);

  DeviceStorageCredentials credentials_;
  ConfirmHostKey confirmHostKey_;
  SftpTimings timings_;
  SystemClock clock_;
  GLibTimers timers_;
  std::shared_ptr<SftpSession> session_;
  std::shared_ptr<WorkerPool> pool_;
  AsyncQueue turns_;
  std::uint64_t attempts_ = 0;
  std::exception_ptr lastAttemptFailure_;
  std::optional<std::string> acceptedFingerprint_;
  HostKeyProblem hostKeyProblem_ = HostKeyProblem::none;
  // The cancellable of the TCP connect in flight.
  GCancellable* connecting_ = nullptr;
  bool closed_ = false;
};

}  // namespace lumarex
