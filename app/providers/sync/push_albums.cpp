// The album push: titles, pinned and favourite flags and the camera marker of
// this device's albums, and the albums deleted here.
#include <filesystem>

#include "core/async.hpp"
#include "core/log.hpp"
#include "models/sync/album_folders.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/album_folder_rebase.hpp"
#include "providers/sync/album_ownership.hpp"
#include "providers/sync/camera_markers.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/new_album_holds.hpp"
#include "providers/sync/push_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {
namespace {

// The smallest step that makes a sent time later than the one the service holds.
constexpr std::chrono::milliseconds kResendStep{1};

// Compares the text of the paths only; links on disk are not resolved. "/DCIM/./Camera/" and
// "/DCIM/Camera" are the same folder. A missing or empty path matches nothing, not even another
// empty one.
bool sameFolder(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b || a->empty() || b->empty()) return false;
  const auto normal = [](const std::string& path) {
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return normal(*a) == normal(*b);
}

// What one album push sends: the values and the client time.
struct AlbumValues {
  std::string title;
  bool isPinned = false;
  bool isFavorite = false;

  bool heldBy(const SyncAlbumManifestItem& row) const {
    return row.title == title && row.isPinned == isPinned && row.isFavorite == isFavorite;
  }
};

}  // namespace

// The marker may go only on an album that is unshared or owned by this user, is editable and has
// an id fit to send.
bool PushPhase::mayCarryCameraMarker(const Album& album) {
  const bool own = !album.shared || album.sharedRole == AlbumShareRole::owner;
  return own && album.canEditMedia && isSafeSyncId(album.id);
}

// Sends the albums whose signature differs from the recorded one, and the one that claims the
// camera marker, then the deletions. A record is written only once the service's answer is known
// and, where the service's values win, applied here. An album that failed therefore still differs
// at the next push and is sent again.
Task<void> PushPhase::pushAlbums(const RunContext& run) {
  if (state_.readOnlyRun) co_return;
  const std::vector<Album> albums = co_await with_.albumRepository.loadPersistedAlbums();
  // The wait may have outlasted the run. Checks like this one stand between a wait and the next
  // use of the shared state, which may by then serve another run.
  if (!run.current()) co_return;
  const std::string token = run.sessionToken().value_or("");

  SyncIds localIds;
  // Taken before the loop skips anything, so albums with unsafe ids or on hold also count as
  // present when the deletions are sent.
  for (const Album& album : albums) localIds.insert(album.id);
  state_.newAlbumHolds.clear();
  state_.newAlbumHoldsShown.clear();
  state_.overlappingAlbums.clear();
  const AlbumFolders folders = albumFoldersOf(albums, state_);
  std::set<std::string, std::less<>> overlapping;
  for (const auto& [id, others] : folders.overlaps) overlapping.insert(id);

  const bool syncPinned = with_.settings.syncPinnedAlbums();
  std::set<std::string> changedAlbums;
  for (const Album& album : albums) {
    if (!run.current()) co_return;
    if (!isSafeSyncId(album.id)) continue;
    const auto recordAt = state_.albumRecords.find(album.id);
    // Copied, because the entry in the map may be replaced or removed during the waits below.
    const std::optional<SyncAlbumRecord> record =
        recordAt != state_.albumRecords.end() ? std::optional(recordAt->second) : std::nullopt;

    // Only an album without a record can be held back; once recorded, it is pushed without this
    // question.
    if (!record) {
      const std::optional<HoldReason> reason =
          co_await holdsNewAlbumBack(state_, with_.albumRepository, with_.settings, album, overlapping);
      if (!run.current()) co_return;
      if (reason) {
        state_.newAlbumHolds.insert(album.id);
        if (*reason != HoldReason::waiting) state_.newAlbumHoldsShown.insert(album.id);
        if (*reason == HoldReason::overlap) state_.overlappingAlbums.insert(album.id);
        continue;
      }
    }

    // Without the setting the service keeps the pinned flag it was last told.
    bool pinned = album.isPinned;
    // With the setting off, the recorded flag stands in for the local one. An album pinned here
    // but recorded as unpinned is sent as unpinned, so its signature does not change and pinning
    // alone sends nothing.
    if (!syncPinned && record) pinned = record->isPinned().value_or(album.isPinned);
    const AlbumValues values{album.title, pinned, album.isFavorite};
    const std::string localSignature = SyncAlbumRecord::signatureOf(values.title, values.isPinned, values.isFavorite);

    // The claim is made only while no album is marked yet and the album really lies in the camera
    // folder. It goes out even when title and flags are unchanged, since the signature does not
    // cover it.
    const bool claimsCamera = state_.cameraAlbum.wantedId == album.id && !state_.cameraAlbum.markedId &&
                              mayCarryCameraMarker(album) && sameFolder(album.directoryPath, state_.cameraFolderPath);
    const bool unchanged = record && record->signature == localSignature;
    if (!claimsCamera && unchanged) continue;
    const bool unchangedClaim = claimsCamera && unchanged;

    const SyncTime localTime = album.metadataUpdatedAt.value_or(album.updatedAt.moment);
    SyncTime sentTime = localTime;
    if (unchangedClaim) {
      // A claim without other changes repeats the time already agreed, so it does not pass as a
      // newer edit.
      sentTime = record->serverClientUpdatedAt.value_or(SyncTime{});
    } else if (record && record->serverClientUpdatedAt) {
      // A real change must be later than the service's time even if this device's clock is behind:
      // with 10:00 here and 10:05 there, 10:05 plus one millisecond is sent.
      sentTime = std::max(localTime, *record->serverClientUpdatedAt + kResendStep);
    }
    const std::optional<std::string> deviceFolder =
        claimsCamera ? std::optional<std::string>(Album::kCameraDeviceFolder) : std::nullopt;

    std::optional<SyncAlbumManifestItem> answer;
    std::exception_ptr failure;
    try {
      answer = co_await with_.syncRepository.upsertAlbum(album.id, sentTime, deviceFolder, values.isFavorite,
                                                         values.isPinned, values.title, token);
      // The service kept what was agreed before and a clock ahead of ours
      // won: say it once more, just after the service's time.
      if (answer && !answer->deletedAt && answer->clientUpdatedAt && !values.heldBy(*answer) && record &&
          !unchangedClaim && SyncAlbumRecord::signatureForManifestItem(*answer) == record->signature && run.current()) {
        // Reached only if the answer still equals the recorded values, which shows that no other
        // device changed them. If they differ from the record too, the service's values are taken
        // over below.
        const SyncTime resendTime = *answer->clientUpdatedAt + kResendStep;
        // Sent once more at most; the second answer replaces the first and alone decides what
        // follows.
        answer = co_await with_.syncRepository.upsertAlbum(album.id, resendTime, deviceFolder, values.isFavorite,
                                                           values.isPinned, values.title, token);
        sentTime = resendTime;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!run.current()) co_return;
      // The record stays untouched and the loop goes on, so one failing album does not stop the
      // others.
      handleItemFailure(state_, failure, album.id);
      continue;
    }
    if (!run.current()) co_return;
    if (claimsCamera) {
      co_await noteCameraClaimAnswer(state_, with_.albumRepository, album.id, answer, sentTime);
      if (!run.current()) co_return;
      co_await persistence_.persistState();
      if (!run.current()) co_return;
    }

    const std::optional<SyncTime> answerTime = answer ? answer->clientUpdatedAt : std::nullopt;
    // No answer, a deleted row and equal values are all settled with the local signature, which
    // keeps the next push from sending the same values again.
    if (!answer || answer->deletedAt || values.heldBy(*answer)) {
      state_.albumRecords.insert_or_assign(album.id,
                                           SyncAlbumRecord{.updatedAt = album.updatedAt.moment,
                                                           .signature = localSignature,
                                                           .serverClientUpdatedAt = answerTime.value_or(sentTime)});
    } else {
      // Another device changed the album meanwhile: the service's values win.
      const SyncAlbumManifestItem& row = *answer;
      SyncedAlbumRow wanted{.albumId = album.id,
                            .title = row.title,
                            .canEditMedia = row.canEditMedia,
                            .canManageShare = row.canManageShare,
                            .deviceFolder = row.deviceFolder,
                            .isFavorite = row.isFavorite,
                            .isPinned = syncPinned ? row.isPinned : album.isPinned,
                            .shared = row.shared,
                            .sharedRole = row.sharedRole,
                            .updatedAt = RecordTime::local(row.updatedAt)};
      try {
        const Album applied = co_await with_.albumRepository.upsertSyncedAlbum(std::move(wanted));
        if (!run.current()) co_return;
        state_.albumsById.insert_or_assign(applied.id, applied);
        // The album's folder may differ after the update, and paths kept in the state must follow
        // it. When they did, the state is saved at once and not with the throttled save.
        if (rebaseAlbumDirectory(state_, album.directoryPath, applied.directoryPath)) {
          co_await persistence_.persistState();
        }
        changedAlbums.insert(applied.id);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!run.current()) co_return;
      if (failure) {
        handleItemFailure(state_, failure, album.id);
        continue;
      }
      // The signature holds the service's pinned flag even where the album kept its own. With pin
      // sync off, the next push reads that flag back from the record and finds the album
      // unchanged.
      state_.albumRecords.insert_or_assign(
          album.id, SyncAlbumRecord{.updatedAt = row.updatedAt,
                                    .signature = SyncAlbumRecord::signatureOf(row.title, row.isPinned, row.isFavorite),
                                    .serverClientUpdatedAt = answerTime});
    }
    co_await persistence_.persistStateThrottled();
    if (!run.current()) co_return;
    co_await yieldToLoop();
    if (!run.current()) co_return;
  }

  if (!changedAlbums.empty()) {
    // The library is told once, after the loop, about all albums that took over the service's
    // values.
    co_await with_.albumsProvider.applyRemoteLibraryChanges(true, changedAlbums);
    if (!run.current()) co_return;
  }
  co_await pushAlbumDeletions(run, localIds);
}

// Joins two sources, the deletions pending in the state and the removed ids noted by the
// repository, and sends one request per id. An id is dropped from either only after the service
// accepted the deletion or did not know the album; an unsafe id is dropped without a request.
Task<void> PushPhase::pushAlbumDeletions(const RunContext& run, const SyncIds& localIds) {
  std::set<std::string> removed;
  try {
    removed = co_await with_.albumRepository.loadRemovedAlbumIds();
  } catch (const std::exception& error) {
    // Without the list, the deletions pending in the state are still sent.
    log::message(std::string("sync: the list of removed albums did not read: ") + error.what());
  }
  if (!run.current()) co_return;
  const std::string token = run.sessionToken().value_or("");

  // A copy of both lists, since the loop erases from the pending set while it walks.
  std::vector<std::pair<std::string, bool>> walk;
  for (const std::string& id : state_.pendingAlbumDeletions) walk.emplace_back(id, false);
  for (const std::string& id : removed) {
    if (!state_.pendingAlbumDeletions.contains(id)) walk.emplace_back(id, true);
  }
  std::set<std::string> done;
  for (const auto& [id, fromStore] : walk) {
    if (!run.current()) co_return;
    // An album that exists here again must not be deleted on the service.
    if (localIds.contains(id)) continue;
    // True if the repository lists the id, also when the walk took it from the pending set; only
    // such ids have to be forgotten there.
    const bool noted = fromStore || removed.contains(id);
    if (!isSafeSyncId(id)) {
      state_.pendingAlbumDeletions.erase(id);
      if (noted) done.insert(id);
      continue;
    }
    std::exception_ptr failure;
    try {
      co_await with_.syncRepository.deleteAlbum(id, token);
    } catch (const ApiException& error) {
      // The service has no such album (it never got there, or is gone
      // already): nothing is left to delete.
      if (error.statusCode() != 404) failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!run.current()) co_return;
    if (failure) {
      handleItemFailure(state_, failure, id);
      continue;
    }
    state_.pendingAlbumDeletions.erase(id);
    state_.absentAlbumIds.erase(id);
    state_.albumRecords.erase(id);
    if (noted) done.insert(id);
    // Collected first, because removing records while iterating over them would invalidate the
    // iterator.
    std::vector<std::string> gone;
    for (const auto& [mediaId, record] : state_.mediaRecords()) {
      if (record.albumId == id) gone.push_back(mediaId);
    }
    for (const std::string& mediaId : gone) state_.removeRecord(mediaId);
    co_await persistence_.persistStateThrottled();
    if (!run.current()) co_return;
    co_await yieldToLoop();
    if (!run.current()) co_return;
  }
  if (done.empty()) co_return;
  try {
    // Done last. If the run stops before this, the ids are noted still and are sent again later,
    // when an answer of 404 counts as success.
    co_await with_.albumRepository.forgetRemovedAlbumIds(std::move(done));
  } catch (const std::exception& error) {
    log::message(std::string("sync: the removed albums were not forgotten: ") + error.what());
  }
}

}  // namespace lumarex
