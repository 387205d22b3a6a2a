#pragma once

namespace lumarex {

// How the last sync run ended, as the screens tell the user; the sync engine
// ends every run with one of these or none.
enum class SyncUiErrorKind {
  connection,
  auth,
  quota,
  localStorage,
  partial,
  ownStorageCredentialsMissing,
  ownStorageCredentialsRejected,
  ownStorageHostKeyChanged,
  ownStorageUnsupported,
  ownStorageLocationMismatch,
  ownStorageNotConfigured,
  mediaLocationAccessMissing,
  filesTooLarge,
  libraryDiffers,
  albumsHeld,
  albumsOverlap,
  cameraAlbumUnanswered,
  cameraAlbumElsewhere,
  generic,
};

}  // namespace lumarex
