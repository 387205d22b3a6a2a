/*
 * Builds the option lists of the viewer settings, pairing enumeration values with their localized
 * labels in the order they are offered, and decides which rows suit a device class. The functions
 * keep no state. The slideshow intervals take their labels from mediaViewerSlideshowIntervalLabel,
 * so a label asked for on its own matches the one in the list.
 */
#include "screen_logic/settings/viewer_settings_choices.hpp"

namespace lumarex {

std::vector<SettingsChoice<MediaViewerOverlayStart>> overlayStartChoices(const AppLocalizations& texts) {
  return {{MediaViewerOverlayStart::visible, texts.mediaViewerOverlayStartVisible()},
          {MediaViewerOverlayStart::hidden, texts.mediaViewerOverlayStartHidden()}};
}

// The list opens with never and then rises from 2 seconds to 1 minute. A timeout left out here
// could not be picked from the list.
std::vector<SettingsChoice<MediaViewerOverlayTimeout>> overlayTimeoutChoices(const AppLocalizations& texts) {
  return {{MediaViewerOverlayTimeout::never, texts.mediaViewerOverlayTimeoutNever()},
          {MediaViewerOverlayTimeout::seconds2, texts.mediaViewerOverlayTimeout2Seconds()},
          {MediaViewerOverlayTimeout::seconds5, texts.mediaViewerOverlayTimeout5Seconds()},
          {MediaViewerOverlayTimeout::seconds10, texts.mediaViewerOverlayTimeout10Seconds()},
          {MediaViewerOverlayTimeout::seconds30, texts.mediaViewerOverlayTimeout30Seconds()},
          {MediaViewerOverlayTimeout::minute1, texts.mediaViewerOverlayTimeout1Minute()}};
}

// The intervals of 2, 5, 10 and 30 seconds reuse the overlay timeout texts, so rewording one of
// those changes both settings. 20, 45 and 60 seconds have texts of their own; 60 does not borrow
// the timeout's 1 minute text.
std::string mediaViewerSlideshowIntervalLabel(const AppLocalizations& texts, MediaViewerSlideshowInterval interval) {
  switch (interval) {
    case MediaViewerSlideshowInterval::seconds2:
      return texts.mediaViewerOverlayTimeout2Seconds();
    case MediaViewerSlideshowInterval::seconds5:
      return texts.mediaViewerOverlayTimeout5Seconds();
    case MediaViewerSlideshowInterval::seconds10:
      return texts.mediaViewerOverlayTimeout10Seconds();
    case MediaViewerSlideshowInterval::seconds20:
      return texts.mediaViewerSlideshowInterval20Seconds();
    case MediaViewerSlideshowInterval::seconds30:
      return texts.mediaViewerOverlayTimeout30Seconds();
    case MediaViewerSlideshowInterval::seconds45:
      return texts.mediaViewerSlideshowInterval45Seconds();
    case MediaViewerSlideshowInterval::seconds60:
      return texts.mediaViewerSlideshowInterval60Seconds();
  }
  // A value outside the enumeration is labelled as 5 seconds.
  return texts.mediaViewerOverlayTimeout5Seconds();
}

std::vector<SettingsChoice<MediaViewerSlideshowInterval>> slideshowIntervalChoices(const AppLocalizations& texts) {
  std::vector<SettingsChoice<MediaViewerSlideshowInterval>> choices;
  // C++ cannot iterate over an enumeration, so the values are spelled out in ascending order. A
  // new interval has to be added here as well as to the label's switch.
  for (MediaViewerSlideshowInterval interval :
       {MediaViewerSlideshowInterval::seconds2, MediaViewerSlideshowInterval::seconds5,
        MediaViewerSlideshowInterval::seconds10, MediaViewerSlideshowInterval::seconds20,
        MediaViewerSlideshowInterval::seconds30, MediaViewerSlideshowInterval::seconds45,
        MediaViewerSlideshowInterval::seconds60}) {
    choices.push_back({interval, mediaViewerSlideshowIntervalLabel(texts, interval)});
  }
  return choices;
}

std::vector<SettingsChoice<MediaViewerSlideshowTransition>> slideshowTransitionChoices(const AppLocalizations& texts) {
  return {{MediaViewerSlideshowTransition::slide, texts.mediaViewerSlideshowTransitionSlide()},
          {MediaViewerSlideshowTransition::fade, texts.mediaViewerSlideshowTransitionFade()},
          {MediaViewerSlideshowTransition::zoomIn, texts.mediaViewerSlideshowTransitionZoomIn()},
          {MediaViewerSlideshowTransition::zoomOut, texts.mediaViewerSlideshowTransitionZoomOut()}};
}

// The choices do not depend on the device; viewerSettingsRowsFor decides separately whether the
// rotation row is shown.
std::vector<SettingsChoice<MediaViewerRotationMode>> rotationModeChoices(const AppLocalizations& texts) {
  return {{MediaViewerRotationMode::system, texts.mediaViewerRotationModeSystem()},
          {MediaViewerRotationMode::portrait, texts.mediaViewerRotationModePortrait()},
          {MediaViewerRotationMode::landscape, texts.mediaViewerRotationModeLandscape()},
          {MediaViewerRotationMode::sensor, texts.mediaViewerRotationModeSensor()}};
}

std::vector<SettingsChoice<MediaViewerCutoutMode>> cutoutModeChoices(const AppLocalizations& texts) {
  return {{MediaViewerCutoutMode::avoid, texts.mediaViewerCutoutModeAvoid()},
          {MediaViewerCutoutMode::mediaOnly, texts.mediaViewerCutoutModeMediaOnly()},
          {MediaViewerCutoutMode::edgeToEdge, texts.mediaViewerCutoutModeEdgeToEdge()}};
}

ViewerSettingsRows viewerSettingsRowsFor(DeviceClass device) {
  // Desktop gets neither row, tablet gets rotation alone and mobile gets both. Rotation excludes
  // desktop while the cutout names mobile, so a further device class would get rotation and no
  // cutout until this line changes.
  return {.rotation = device != DeviceClass::desktop, .cutout = device == DeviceClass::mobile};
}

}  // namespace lumarex
