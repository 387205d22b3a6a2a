/*
 * Fetches the invitations waiting for the session's user and carries out sharing actions, telling
 * listeners as the fields change. A session change or a call to load leads to refresh, which
 * replaces the list only if the token it started with is still the session's. Actions that change
 * something pass their repository call as steps to submitting, which settles the shared flag and
 * error text around it, and tasks_ runs the whole. Reading an album's access bypasses both.
 */
#include "providers/share_provider.hpp"

#include "core/cancelled.hpp"
#include "providers/auth_provider.hpp"
#include "services/api/api_exception.hpp"
#include "services/sharing/share_repository.hpp"

namespace lumarex {

// Needs a non-null exception pointer, since rethrowing a null one is undefined. The handlers go
// from specific to general: SharingStateError is itself a std::exception, so a general handler
// placed first would lose the prefix. A missing token thus reads "Bad state: Authentication is
// required for shared album actions."
std::string sharingFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error.primaryMessage();
  } catch (const SharingStateError& error) {
    return std::string("Bad state: ") + error.what();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

ShareProvider::ShareProvider(AuthProvider& auth, ShareRepository& repository, StartSyncRun startSyncRun)
    : auth_(auth), repository_(repository), startSyncRun_(std::move(startSyncRun)) {
  sessionWatch_ = auth_.signal_changed().connect([this] { sessionChanged(); });
}

ShareProvider::~ShareProvider() {
  // The connected slot holds a bare this, so it must be cut before the fields go. tasks_ is
  // declared last and therefore destroyed first, while the fields its work uses still exist.
  sessionWatch_.disconnect();
}

bool ShareProvider::signedIn() const {
  return auth_.token().has_value() && auth_.user().has_value();
}

// With no token in the session the comparison is false, so signing out counts as a change just as
// another token does.
bool ShareProvider::holdsToken(const std::string& token) const {
  return auth_.token() == token;
}

std::string ShareProvider::requireToken() const {
  const auto& token = auth_.token();
  if (!token || token->empty()) throw SharingStateError(kAuthenticationRequired);
  return *token;
}

// Leaves loaded_ alone, so a later sign-in is still followed.
void ShareProvider::clearState() {
  pending_.clear();
  loading_ = false;
  submitting_ = false;
  lastError_.reset();
  notifyListeners();
}

void ShareProvider::sessionChanged() {
  if (!loaded_) return;
  if (!signedIn()) {
    clearState();
    return;
  }
  // A signal handler cannot wait, so the refetch is started in the scope. An empty token passes
  // signedIn, but refresh then clears the state itself.
  tasks_.start(refresh(), "Refreshing album invitations failed");
}

Task<void> ShareProvider::load() {
  // Set before the session check and the first wait: a sign-in that comes later, or a change
  // during the fetch, must already get past the guard in sessionChanged.
  loaded_ = true;
  if (!signedIn()) {
    clearState();
    co_return;
  }
  co_await refreshPendingInvitations();
}

Task<void> ShareProvider::refreshPendingInvitations() {
  // In the provider's scope: a dialog that started it may close before the
  // answer comes, and `loading` must still settle.
  return tasks_.run(refresh(), "Refreshing album invitations failed");
}

// The token at the start identifies the session a result belongs to. If A is replaced by B during
// the wait, sessionChanged starts a second refresh for B; when A's answer arrives, holdsToken(A)
// is false, so A's list, error and loading change are all dropped and B's refresh settles the
// flag.
Task<void> ShareProvider::refresh() {
  const auto current = auth_.token();
  if (!current || current->empty()) {
    clearState();
    co_return;
  }
  // A copy, because the session may change during the wait and the checks below need the old
  // value.
  const std::string token = *current;
  loading_ = true;
  notifyListeners();
  try {
    auto invitations = co_await repository_.fetchPendingInvitations(token);
    if (holdsToken(token)) {
      pending_ = std::move(invitations);
      lastError_.reset();
    }
  } catch (const Cancelled&) {
    // Cancellation is passed on so that it never shows up as an error text.
    throw;
  } catch (...) {
    // pending_ is not touched here, so the last list fetched stays visible beside the error.
    if (holdsToken(token)) lastError_ = sharingFailureText(std::current_exception());
  }
  // A changed session has already refetched or cleared, which settles
  // `loading` for it.
  if (!holdsToken(token)) co_return;
  loading_ = false;
  notifyListeners();
}

// Takes steps by value: the closure's captures must stay alive in this coroutine's frame until the
// task it returned has finished. The error is kept until after the handlers, so both endings
// settle the fields in one place each.
template <typename T>
Task<T> ShareProvider::submitting(std::function<Task<T>()> steps) {
  submitting_ = true;
  notifyListeners();
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    result = co_await steps();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The fields are settled and announced before the rethrow, so a caller that catches the error
    // already finds lastError set and submitting false.
    lastError_ = sharingFailureText(failure);
    submitting_ = false;
    notifyListeners();
    std::rethrow_exception(failure);
  }
  lastError_.reset();
  submitting_ = false;
  notifyListeners();
  co_return std::move(*result);
}

// Without a start function this finishes at once. Only cancellation leaves it as an error.
Task<void> ShareProvider::syncQuietly(std::string reason) {
  try {
    if (startSyncRun_) co_await startSyncRun_(std::move(reason));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The run reports its own outcome; the acceptance stands either way.
  }
}

Task<AlbumShareInvitation> ShareProvider::acceptInvitation(std::string invitationId) {
  return tasks_.run(
      submitting<AlbumShareInvitation>([this, id = std::move(invitationId)]() -> Task<AlbumShareInvitation> {
        // requireToken is called inside the steps, so a missing session is reported through
        // lastError like a failed call. The other actions do the same.
        auto accepted = co_await repository_.acceptInvitation(id, requireToken());
        // The answered invitation leaves the list through a refetch, not by editing pending_. A
        // failed fetch does not throw out of refresh, so it cannot turn the completed acceptance
        // into a failure.
        co_await refresh();
        // The album arrives with the next run; it is not waited for.
        tasks_.start(syncQuietly(kAcceptSyncReason), "Sync after accepting an invitation failed");
        co_return accepted;
      }));
}

Task<AlbumShareInvitation> ShareProvider::declineInvitation(std::string invitationId) {
  return tasks_.run(
      submitting<AlbumShareInvitation>([this, id = std::move(invitationId)]() -> Task<AlbumShareInvitation> {
        auto declined = co_await repository_.declineInvitation(id, requireToken());
        co_await refresh();
        co_return declined;
      }));
}

Task<AlbumShareInvitation> ShareProvider::inviteAlbum(std::string clientAlbumId, std::string email,
                                                      AlbumShareRole role) {
  return tasks_.run(submitting<AlbumShareInvitation>(
      [this, album = std::move(clientAlbumId), email = std::move(email), role]() -> Task<AlbumShareInvitation> {
        auto sent = co_await repository_.inviteAlbum(album, email, role, requireToken());
        co_await refresh();
        co_return sent;
      }));
}

Task<AlbumShareInvitation> ShareProvider::resendInvitation(std::string clientAlbumId, std::string invitationId) {
  return tasks_.run(submitting<AlbumShareInvitation>(
      [this, album = std::move(clientAlbumId), id = std::move(invitationId)]() -> Task<AlbumShareInvitation> {
        // No refetch here or in the three actions below: pending_ stays as it is and the caller
        // works with the returned record.
        co_return co_await repository_.resendInvitation(album, id, requireToken());
      }));
}

Task<AlbumShareInvitation> ShareProvider::revokeInvitation(std::string clientAlbumId, std::string invitationId) {
  return tasks_.run(submitting<AlbumShareInvitation>(
      [this, album = std::move(clientAlbumId), id = std::move(invitationId)]() -> Task<AlbumShareInvitation> {
        co_return co_await repository_.revokeInvitation(album, id, requireToken());
      }));
}

Task<AlbumShareMember> ShareProvider::removeMember(std::string clientAlbumId, std::string memberId) {
  return tasks_.run(submitting<AlbumShareMember>(
      [this, album = std::move(clientAlbumId), id = std::move(memberId)]() -> Task<AlbumShareMember> {
        co_return co_await repository_.removeMember(album, id, requireToken());
      }));
}

Task<AlbumShareMember> ShareProvider::updateMemberRole(std::string clientAlbumId, std::string memberId,
                                                       AlbumShareRole role) {
  return tasks_.run(submitting<AlbumShareMember>(
      [this, album = std::move(clientAlbumId), id = std::move(memberId), role]() -> Task<AlbumShareMember> {
        co_return co_await repository_.updateMemberRole(album, id, role, requireToken());
      }));
}

Task<AlbumShareAccess> ShareProvider::fetchAlbumAccess(std::string clientAlbumId) {
  // Taken outside submitting, so a missing token or failed call reaches only the caller.
  const std::string token = requireToken();
  co_return co_await repository_.fetchAlbumAccess(std::move(clientAlbumId), token);
}

}  // namespace lumarex
