#pragma once

#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/album.hpp"
#include "screen_logic/settings/appearance_choices.hpp"
#include "services/camera_import/device_media_acquisition_service.hpp"

namespace lumarex {

// The album dropdown's value for "Automatic (Camera)"; never stored.
inline constexpr const char* kAutomaticCameraAlbum = "__automatic_camera_album__";

// The camera album row: its options (automatic first, then the albums that
// may receive captures: not shared, or shared with the right to edit media,
// by their lower-cased titles), the selected value, and what shows when the
// stored album is gone or became read-only.
struct CameraAlbumRow {
  std::vector<SettingsChoice<std::string>> options;
  std::string value;
  std::string unlistedLabel;
};
CameraAlbumRow cameraAlbumRow(const AppLocalizations& texts, const std::vector<Album>& albums,
                              const std::optional<std::string>& storedId);
// What a choice stores: none for the automatic entry.
std::optional<std::string> cameraAlbumIdForChoice(const std::string& value);

// The status line of the import callout; `known` is false until the
// coordinator has read its permission.
std::string cameraAcquisitionStatusText(const AppLocalizations& texts, bool known,
                                        DeviceMediaAcquisitionPermissionStatus status);

}  // namespace lumarex
