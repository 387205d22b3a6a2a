#pragma once

#include "models/library_file_purge.hpp"

namespace lumarex {

// The kind of session change the local-data cleanup is told about.
enum class AuthSessionTransition { login, loginWithCode, registration, logout };

// What happens to the local library when the account changes.
enum class LocalLibraryDisposition {
  // The library stays; only the account's sync state and caches go.
  keep,
  // The album records are purged; no file on disk is deleted.
  forget,
  // The library goes, with the media files in the folders made for it.
  wipe,
  // The library goes, with the media files kept privately (forced sign-out).
  discardPrivate,
};

// `keep` never purges the album store; callers stop before asking.
constexpr LibraryFilePurge libraryFilePurgeFor(LocalLibraryDisposition disposition) {
  switch (disposition) {
    case LocalLibraryDisposition::wipe:
      return LibraryFilePurge::owned;
    case LocalLibraryDisposition::discardPrivate:
      return LibraryFilePurge::privateFolders;
    case LocalLibraryDisposition::keep:
    case LocalLibraryDisposition::forget:
      break;
  }
  return LibraryFilePurge::none;
}

}  // namespace lumarex
