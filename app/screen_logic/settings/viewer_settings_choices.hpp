#pragma once

#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

std::vector<SettingsChoice<MediaViewerOverlayStart>> overlayStartChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<MediaViewerOverlayTimeout>> overlayTimeoutChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<MediaViewerSlideshowInterval>> slideshowIntervalChoices(const AppLocalizations& texts);
std::string mediaViewerSlideshowIntervalLabel(const AppLocalizations& texts, MediaViewerSlideshowInterval interval);
std::vector<SettingsChoice<MediaViewerSlideshowTransition>> slideshowTransitionChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<MediaViewerRotationMode>> rotationModeChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<MediaViewerCutoutMode>> cutoutModeChoices(const AppLocalizations& texts);

// Which rows the viewer section shows for a device class: rotation for the
// tablet and mobile classes, the cutout for mobile only.
struct ViewerSettingsRows {
  bool rotation = false;
  bool cutout = false;
  bool operator==(const ViewerSettingsRows&) const = default;
};
ViewerSettingsRows viewerSettingsRowsFor(DeviceClass device);

}  // namespace lumarex
