/*
 * Keeps one open transport together with the user it was opened for and the root marker seen
 * through it, and serves requests from that cache while kind and user still match. A request goes
 * through open, which reads the saved credentials and builds a transport if needed, then through
 * readMarker when a location has to be checked. Other calls can run at each co_await and replace
 * the cache, so code that resumes compares its own transport with the cached one before it stores
 * or drops anything.
 */
#include "services/device_storage/keyring_device_storage_access.hpp"

#include <stdexcept>
#include <utility>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {

namespace {

using Reason = DeviceStorageUnavailableReason;

DeviceStorageUnavailableException unavailable(Reason reason, StorageKind kind) {
  return DeviceStorageUnavailableException(reason, kind);
}

// A failure of a marker read or write as a reason: passed on when it is one,
// rejected credentials for a storage status of 401, else unreachable.
[[noreturn]] void rethrowAsUnavailable(const std::exception_ptr& failure, StorageKind kind) {
  try {
    std::rethrow_exception(failure);
  } catch (const DeviceStorageUnavailableException&) {
    throw;
  } catch (const Cancelled&) {
    // Cancellation passes through unchanged, so a cancelled call is not reported as an unreachable
    // storage.
    throw;
  } catch (const SyncMediaTransferException& error) {
    throw unavailable(error.storageStatus() == 401 ? Reason::rejectedCredentials : Reason::unreachable, kind);
  } catch (...) {
    throw unavailable(Reason::unreachable, kind);
  }
}

}  // namespace

KeyringDeviceStorageAccess::KeyringDeviceStorageAccess(Services services) : services_(std::move(services)) {
  // Checked once here, so the methods below use the services without testing them again.
  if (!services_.credentials || !services_.signedInUserId || !services_.createTransport || !services_.supports)
    throw std::invalid_argument("KeyringDeviceStorageAccess needs all of its services");
}

KeyringDeviceStorageAccess::~KeyringDeviceStorageAccess() {
  dropTransport();
}

bool KeyringDeviceStorageAccess::supports(StorageKind kind) const {
  return services_.supports(kind);
}

Task<SavedDeviceStorageCredentials> KeyringDeviceStorageAccess::readCredentials(KeyringPrompt prompt) {
  const auto userId = services_.signedInUserId();
  if (!userId) co_return SavedDeviceStorageCredentials::none();
  co_return co_await services_.credentials->read(*userId, prompt);
}

Task<void> KeyringDeviceStorageAccess::saveCredentials(DeviceStorageCredentials credentials) {
  const auto userId = services_.signedInUserId();
  if (!userId) throw DeviceStorageUnavailableException(Reason::missingCredentials, std::nullopt);
  // The write comes first: if it throws, the cached transport and its marker stay in use.
  co_await services_.credentials->write(std::move(credentials), *userId);
  dropTransport();
}

Task<void> KeyringDeviceStorageAccess::clearCredentials() {
  // Dropped before the store is asked, so the open connection is gone even when clearing the
  // record fails.
  dropTransport();
  try {
    co_await services_.credentials->clear();
  } catch (...) {
    log::failure("Own-storage credentials not cleared", std::current_exception());
  }
}

bool KeyringDeviceStorageAccess::cachedFor(StorageKind kind, std::optional<std::int64_t> userId) const {
  // The user is compared as well as the kind, so a transport opened for one user is not handed to
  // the next one.
  return cached_ && cached_->kind() == kind && cachedUserId_ == userId;
}

Task<std::shared_ptr<DeviceStorageTransport>> KeyringDeviceStorageAccess::open(StorageKind kind) {
  // Each pass looks at the current user and the cache again, because either may have changed
  // during the wait. For example, a caller wanting sftp that joined a webdav open finds no match
  // afterwards and starts its own open on the next pass.
  for (;;) {
    const auto userId = services_.signedInUserId();
    if (cachedFor(kind, userId)) co_return cached_;
    // A caller that finds an open in flight waits for it; its failure is
    // this caller's too when it was for the same kind and user.
    const bool joining = openings_.running();
    // A copy is kept because opening_ may describe a later open by the time this caller resumes.
    const Opening flight = joining ? *opening_ : Opening{kind, userId};
    if (!joining) opening_ = flight;
    try {
      co_await openings_.run([this, kind, userId] { return openFresh(kind, userId); });
    } catch (const DeviceStorageUnavailableException&) {
      // A joined open for another kind or user says nothing about this request, so its failure is
      // swallowed and the loop tries again.
      if (!joining || (flight.kind == kind && flight.userId == userId)) throw;
    }
  }
}

Task<void> KeyringDeviceStorageAccess::openFresh(StorageKind kind, std::optional<std::int64_t> userId) {
  // The old transport is closed before any check, so a failed open leaves the cache empty.
  dropTransport();
  if (!services_.supports(kind)) throw unavailable(Reason::unsupported, kind);
  if (!userId) throw unavailable(Reason::missingCredentials, kind);
  const SavedDeviceStorageCredentials saved = co_await services_.credentials->read(*userId, KeyringPrompt::never);
  // Credentials read for a session that ended meanwhile open nothing.
  if (services_.signedInUserId() != userId) throw unavailable(Reason::missingCredentials, kind);
  if (!saved.credentials || saved.credentials->kind != kind) throw unavailable(Reason::missingCredentials, kind);
  // No confirmation callback is passed: opening with saved credentials has no question to put to
  // the user, unlike transportForUnsaved.
  auto transport = services_.createTransport(*saved.credentials, nullptr);
  if (!transport) throw unavailable(Reason::unsupported, kind);
  // Clears the marker state along with the cache right before the new transport goes in, so its
  // marker counts as not yet read.
  dropTransport();
  cached_ = std::move(transport);
  cachedUserId_ = userId;
}

Task<std::optional<std::string>> KeyringDeviceStorageAccess::readMarker(
    StorageKind kind, std::shared_ptr<DeviceStorageTransport> transport) {
  // markerKnown_ tells "read, and there is none" from "not read yet"; an absent marker is
  // therefore remembered too and not fetched again.
  if (markerKnown_ && transport == cached_) co_return marker_;
  std::optional<std::string> marker;
  std::exception_ptr failure;
  try {
    marker = co_await transport->readLocationId();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    dropIfCached(transport);
    rethrowAsUnavailable(failure, kind);
  }
  // The transport may have been dropped or replaced during the read; its marker is still returned
  // but must not be recorded for another transport.
  if (transport == cached_) {
    marker_ = marker;
    markerKnown_ = true;
  }
  co_return marker;
}

Task<std::shared_ptr<DeviceStorageTransport>> KeyringDeviceStorageAccess::transportFor(
    StorageKind kind, std::optional<std::string> expectedLocationId) {
  auto transport = co_await open(kind);
  if (!expectedLocationId) co_return transport;
  // A storage without a marker never equals an expected id, so it takes the same path as a wrong
  // one.
  if (co_await readMarker(kind, transport) == expectedLocationId) co_return transport;
  // Perhaps the server was set to another folder since: once more with the
  // credentials as they are saved now.
  dropIfCached(transport);
  // Dropping cleared the remembered marker, so this pass reads it from the server. With "A"
  // expected and "B" remembered, a server now holding "A" succeeds here; one still holding "B"
  // ends in locationMismatch.
  transport = co_await open(kind);
  if (co_await readMarker(kind, transport) == expectedLocationId) co_return transport;
  dropIfCached(transport);
  throw unavailable(Reason::locationMismatch, kind);
}

std::shared_ptr<DeviceStorageTransport> KeyringDeviceStorageAccess::transportForUnsaved(
    DeviceStorageCredentials credentials, ConfirmHostKey confirmHostKey) {
  return services_.createTransport(credentials, std::move(confirmHostKey));
}

Task<std::optional<DeviceStorageUnavailableReason>> KeyringDeviceStorageAccess::unavailableReason(
    StorageKind kind, std::optional<std::string> expectedLocationId) {
  try {
    // Runs the full check, so on success the transport stays cached for a following transportFor.
    co_await transportFor(kind, std::move(expectedLocationId));
  } catch (const DeviceStorageUnavailableException& error) {
    co_return error.reason();
  }
  co_return std::nullopt;
}

Task<std::string> KeyringDeviceStorageAccess::ensureLocationId(StorageKind kind) {
  auto transport = co_await open(kind);
  // An existing marker is returned as it is; a new id is written only when the read found none.
  if (auto marker = co_await readMarker(kind, transport)) co_return *marker;
  std::string id = newDeviceStorageLocationId();
  std::exception_ptr failure;
  try {
    co_await transport->writeLocationId(id);
  } catch (...) {
    failure = std::current_exception();
  }
  // The first two kinds of failure leave with the cached transport kept; the rest fall through,
  // drop it and are translated to a reason.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const DeviceStorageUnavailableException&) {
      throw;
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
    }
    dropIfCached(transport);
    rethrowAsUnavailable(failure, kind);
  }
  // Remembers the id just written, which spares the next check a read.
  if (transport == cached_) {
    marker_ = id;
    markerKnown_ = true;
  }
  co_return id;
}

void KeyringDeviceStorageAccess::dropTransport() {
  // The members are emptied before close() runs, so nothing reached from close() can find the
  // closing transport in the cache.
  auto transport = std::exchange(cached_, nullptr);
  cachedUserId_.reset();
  marker_.reset();
  markerKnown_ = false;
  if (transport) transport->close();
}

void KeyringDeviceStorageAccess::dropIfCached(const std::shared_ptr<DeviceStorageTransport>& transport) {
  // Leaves a newer transport alone when a caller reports a failure of an older one.
  if (transport && transport == cached_) dropTransport();
}

}  // namespace lumarex
