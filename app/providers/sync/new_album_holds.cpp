/*
 * Decides whether an album without a record may be sent, by running through rules until one holds
 * it. Holds already noted in the state come first, then the folder tests, then a comparison with
 * the album rows that failed, and last whether the account's albums are known yet. The order
 * matters because the first match sets the reason given.
 */
#include "providers/sync/new_album_holds.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "providers/settings_provider.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {
namespace {

std::string trimmedLower(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out(text.substr(start, end - start));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isOwn(const SyncAlbumManifestItem& row) {
  return !row.shared || row.sharedRole == AlbumShareRole::owner;
}

// An exception from the test counts as false, so an unreadable folder lets the later rules decide.
template <typename Test>
Task<bool> answersTrue(Test test) {
  try {
    co_return co_await test();
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace

Task<std::optional<HoldReason>> holdsNewAlbumBack(const SyncEngineState& state, AlbumRepository& albums,
                                                  const SettingsProvider& settings, Album album,
                                                  const std::set<std::string, std::less<>>& overlapping) {
  if (state.displacedNewAlbumHolds.contains(album.id) || state.cameraElsewhereHolds.contains(album.id)) {
    co_return HoldReason::attention;
  }
  if (state.cameraUploadHolds.contains(album.id)) co_return HoldReason::waiting;
  if (overlapping.contains(album.id)) co_return HoldReason::overlap;
  if (co_await answersTrue([&] { return albums.albumDirectoryMissing(album); })) co_return HoldReason::attention;
  if (co_await answersTrue([&] { return albums.isFromAnotherLibraryLocation(album); })) {
    co_return HoldReason::attention;
  }

  const std::string title = trimmedLower(album.title);
  std::optional<std::string> folderName;
  if (album.directoryPath && !album.directoryPath->empty()) {
    const std::filesystem::path normal = std::filesystem::path(*album.directoryPath).lexically_normal();
    // A path such as /p/Trip/ has an empty file name, so the name is taken from its parent path,
    // giving "Trip".
    folderName = normal.has_filename() ? normal.filename().string() : normal.parent_path().filename().string();
  }
  for (const auto& [id, row] : state.failedAlbumRows()) {
    // Deleted rows and albums shared by others cannot be this album's counterpart.
    if (row.deletedAt || !isOwn(row)) continue;
    // "Trip " and "trip" match here; the folder comparison below also catches titles that differ
    // but lead to the same folder identity.
    if (trimmedLower(row.title) == title) co_return HoldReason::attention;
    if (folderName && albums.folders().folderIdentity(row.title) == albums.folders().folderIdentity(*folderName)) {
      co_return HoldReason::attention;
    }
  }

  if (state.adoptionReplay) {
    const std::optional<std::string>& camera = settings.cameraAlbumId();
    // During a replay only the camera album gets past this point, and only once the adoption pass
    // is done.
    if (!(state.albumAdoptionPassDone && camera && *camera == album.id)) co_return HoldReason::waiting;
  }
  // Either a manifest already received or a finished adoption pass is enough to go on.
  if (!state.lastManifestAt && !state.albumAdoptionPassDone) co_return HoldReason::waiting;
  co_return std::nullopt;
}

}  // namespace lumarex
