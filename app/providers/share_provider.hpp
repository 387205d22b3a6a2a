#pragma once

#include <sigc++/connection.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album_share_role.hpp"
#include "models/sharing/share_records.hpp"

namespace lumarex {

class AuthProvider;
class ShareRepository;

// A sharing action asked for while nobody is signed in. Its printed form
// (`sharingFailureText`) starts with "Bad state: ".
class SharingStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The text a failure of a sharing call leaves in `lastError`: an
// ApiException's primary message, "Bad state: " and the message of a
// SharingStateError, else the error's own text.
std::string sharingFailureText(std::exception_ptr failure);

// The sharing state of the signed-in user: the invitations received and not
// yet answered, and the album-side operations of the share dialog. Built
// once; until `load` it ignores the session, after it follows every change
// of the session (signed out or half signed in empties it, anything else
// refetches). Its work runs in its own scope, so a screen that waits for an
// operation may close without stopping it. Notifies at every change of its
// fields. Lives on the UI thread.
class ShareProvider : public ChangeNotifier {
 public:
  static constexpr const char* kAuthenticationRequired = "Authentication is required for shared album actions.";
  static constexpr const char* kAcceptSyncReason = "share-accept";

  // Starts a sync run for a reason; its outcome is not waited for.
  using StartSyncRun = std::function<Task<void>(std::string reason)>;

  // `auth` and `repository` outlive the provider.
  ShareProvider(AuthProvider& auth, ShareRepository& repository, StartSyncRun startSyncRun);
  ~ShareProvider() override;
  ShareProvider(const ShareProvider&) = delete;
  ShareProvider& operator=(const ShareProvider&) = delete;

  std::vector<AlbumShareInvitation> pendingInvitations() const { return pending_; }
  std::size_t pendingInvitationCount() const { return pending_.size(); }
  bool loading() const { return loading_; }
  bool submitting() const { return submitting_; }
  bool loaded() const { return loaded_; }
  const std::optional<std::string>& lastError() const { return lastError_; }

  // Once, after the first frame: follows the session from now on, and
  // fetches the invitations when signed in.
  Task<void> load();
  // Never fails: a failure keeps the list and sets `lastError`. A refresh
  // whose session changed meanwhile leaves nothing behind.
  Task<void> refreshPendingInvitations();

  // Each sets `submitting` while it runs and fails with the call's error
  // (after setting `lastError`); overlapping calls are allowed.
  Task<AlbumShareInvitation> acceptInvitation(std::string invitationId);
  Task<AlbumShareInvitation> declineInvitation(std::string invitationId);
  Task<AlbumShareInvitation> inviteAlbum(std::string clientAlbumId, std::string email, AlbumShareRole role);
  Task<AlbumShareInvitation> resendInvitation(std::string clientAlbumId, std::string invitationId);
  Task<AlbumShareInvitation> revokeInvitation(std::string clientAlbumId, std::string invitationId);
  Task<AlbumShareMember> removeMember(std::string clientAlbumId, std::string memberId);
  Task<AlbumShareMember> updateMemberRole(std::string clientAlbumId, std::string memberId, AlbumShareRole role);
  // Changes no field.
  Task<AlbumShareAccess> fetchAlbumAccess(std::string clientAlbumId);

 private:
  bool signedIn() const;
  bool holdsToken(const std::string& token) const;
  // The session's token; SharingStateError without one.
  std::string requireToken() const;
  void clearState();
  void sessionChanged();
  Task<void> refresh();
  template <typename T>
  Task<T> submitting(std::function<Task<T>()> steps);
  Task<void> syncQuietly(std::string reason);

  AuthProvider& auth_;
  ShareRepository& repository_;
  StartSyncRun startSyncRun_;
  std::vector<AlbumShareInvitation> pending_;
  bool loading_ = false;
  bool submitting_ = false;
  bool loaded_ = false;
  std::optional<std::string> lastError_;
  sigc::connection sessionWatch_;
  TaskScope tasks_;
};

}  // namespace lumarex
