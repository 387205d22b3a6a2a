#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "models/album.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

class AlbumRepository;
class LibraryChanges;
class RunContext;
class SyncStatePersistence;

// The camera album steps of a run. Deciding which account album a device's
// camera folder belongs to needs a system camera folder, which this
// platform never has (`cameraFolderPath` is none in every run), so each
// step below ends at its "no camera folder" test: the holds stay empty, no
// question opens and no camera marker is wanted. The marker bookkeeping of
// the manifest pages (noteCameraMarkers) runs regardless, and the stored
// camera state is carried along unchanged.
//
// A platform with a camera folder would build, past those tests: the census
// of markers, the automatic decision for an unlinked camera album with its
// candidates and the ordinary-folder test, the evidence search, the
// application of the user's answer, the link of the camera folder, the
// wanted marker and the title of a new camera album.

// The album over the camera folder; none without a camera folder.
std::optional<Album> deviceCameraAlbum(const SyncEngineState& state, const AlbumRepository& albums);

// Recomputes the camera hold sets from scratch (all empty, and no album
// elsewhere, without a camera folder), then rebuilds the question's choices.
void refreshCameraHolds(SyncEngineState& state);

// Reads the markers of a complete album listing when the camera folder's
// album is not decided yet; does nothing without a camera folder.
Task<void> takeCameraCensus(SyncEngineState& state, const RunContext& run);

// Settles which album the camera folder belongs to; true when the album
// list changed. Without a camera folder it only refreshes the holds.
Task<bool> settleCameraAlbum(SyncEngineState& state, LibraryChanges& changes, const RunContext& run);

// The titles of the account's own albums known here: local synced albums,
// then own live failed rows, then the last page's rows, a later one winning.
SyncMap<std::string> knownOwnServerAlbumTitles(const SyncEngineState& state);

// The folded folder name the album repository makes of a name.
std::string folderIdentity(AlbumRepository& albums, std::string_view name);

// The choices of the open camera-album question, in its order; none when no
// question is open.
void rebuildCameraQuestion(SyncEngineState& state);

// The open question waits to be shown: never asked or answered, and the
// listing it was built from is complete.
bool cameraAlbumQuestionDue(const SyncEngineState& state);

}  // namespace lumarex
