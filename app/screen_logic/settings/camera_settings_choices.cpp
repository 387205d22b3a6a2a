/*
 * Prepares the camera settings: the album dropdown's row, the stored form of a choice, and the
 * permission status text. No stored album and the automatic entry are two forms of one state;
 * cameraAlbumRow and cameraAlbumIdForChoice translate between them in opposite directions.
 */
#include "screen_logic/settings/camera_settings_choices.hpp"

#include <algorithm>

namespace lumarex {
namespace {

// Lower-cased for the order only: ASCII letters, the rest compared as it is.
std::string orderKey(const std::string& title) {
  std::string key = title;
  // Taken as unsigned char because tolower is undefined for negative values, which bytes of
  // non-ASCII titles can be where char is signed.
  std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

}  // namespace

CameraAlbumRow cameraAlbumRow(const AppLocalizations& texts, const std::vector<Album>& albums,
                              const std::optional<std::string>& storedId) {
  std::vector<const Album*> candidates;
  for (const Album& album : albums) {
    if (!album.shared || album.canEditMedia) candidates.push_back(&album);
  }
  // Stable, so titles that differ only in case, such as "Beach" and "beach", keep the order of
  // `albums`.
  std::ranges::stable_sort(candidates, {}, [](const Album* album) { return orderKey(album->title); });
  CameraAlbumRow row;
  row.options.push_back({kAutomaticCameraAlbum, texts.automaticCameraAlbumOption()});
  // Titles are the user's text: plain labels, never markup.
  for (const Album* album : candidates) row.options.push_back({album->id, album->title});
  // The stored id is kept even when no option carries it, which is when unlistedLabel is needed.
  row.value = storedId.value_or(kAutomaticCameraAlbum);
  row.unlistedLabel = texts.mediaInfoUnavailableValue();
  return row;
}

std::optional<std::string> cameraAlbumIdForChoice(const std::string& value) {
  if (value == kAutomaticCameraAlbum || value.empty()) return std::nullopt;
  return value;
}

std::string cameraAcquisitionStatusText(const AppLocalizations& texts, bool known,
                                        DeviceMediaAcquisitionPermissionStatus status) {
  // Checked first, because `status` means nothing until the permission has been read.
  if (!known) return texts.cameraAcquisitionStatusChecking();
  switch (status) {
    case DeviceMediaAcquisitionPermissionStatus::notSupported:
      return texts.cameraAcquisitionStatusUnsupported();
    case DeviceMediaAcquisitionPermissionStatus::notDetermined:
      return texts.cameraAcquisitionStatusNotDetermined();
    case DeviceMediaAcquisitionPermissionStatus::denied:
      return texts.cameraAcquisitionStatusDenied();
    case DeviceMediaAcquisitionPermissionStatus::limited:
      return texts.cameraAcquisitionStatusLimited();
    case DeviceMediaAcquisitionPermissionStatus::authorized:
      return texts.cameraAcquisitionStatusAuthorized();
  }
  return texts.cameraAcquisitionStatusUnsupported();
}

}  // namespace lumarex
