/*
 * Builds the viewer's preferences for one device class as up to three groups: controls, slideshow
 * and screen. build() takes one snapshot of the preferences, and each row shows a value from it
 * and gets a handler that calls the matching setter for the same device class. The first two
 * groups are built for every device class, while viewerSettingsRowsFor() decides on the third. The
 * handlers capture the provider and the device class, not the section or the snapshot.
 */
#include "ui/features/settings/media_viewer_settings_section.hpp"

#include "providers/settings_provider.hpp"
#include "screen_logic/settings/viewer_settings_choices.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

// device_ has to be set before rebuild(), since build() picks the preferences and the rows by it.
// The call stands here because a base constructor could not reach this override.
MediaViewerSettingsSection::MediaViewerSettingsSection(SettingsProvider& settings, LocaleScope& scope,
                                                       DeviceClass device)
    : SettingsStoreSection(settings, scope), device_(device) {
  set_name("MediaViewerSettingsSection");
  rebuild();
}

Gtk::Widget* MediaViewerSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  SettingsProvider& settings = settings_;
  // A local copy, so that the handlers can capture the device class by value without holding this.
  const DeviceClass device = device_;
  const GalleryPreferences prefs = settings.albumPreferencesForDevice(device);

  // Each handler returns the setter's result to choiceRow and starts nothing itself. The last
  // argument is a name that has to differ from row to row to tell them apart.
  auto* controls = Gtk::manage(new SettingsGroup(
      texts.settingsViewerControlsHeading(), {},
      {choiceRow<MediaViewerOverlayStart>(
           texts.mediaViewerOverlayStartLabel(), {}, overlayStartChoices(texts), prefs.mediaViewerOverlayStart,
           [&settings, device](MediaViewerOverlayStart v) { return settings.setMediaViewerOverlayStart(device, v); },
           "viewer-overlay-start"),
       choiceRow<MediaViewerOverlayTimeout>(
           texts.mediaViewerOverlayTimeoutLabel(), texts.mediaViewerOverlayTimeoutHint(), overlayTimeoutChoices(texts),
           prefs.mediaViewerOverlayTimeout,
           [&settings, device](MediaViewerOverlayTimeout v) {
             return settings.setMediaViewerOverlayTimeout(device, v);
           },
           "viewer-overlay-timeout")}));
  // Interval and transition are stored separately, so changing one calls only its own setter.
  auto* slideshow =
      Gtk::manage(new SettingsGroup(texts.settingsViewerSlideshowHeading(), {},
                                    {choiceRow<MediaViewerSlideshowInterval>(
                                         texts.mediaViewerSlideshowIntervalLabel(), {}, slideshowIntervalChoices(texts),
                                         prefs.mediaViewerSlideshowInterval,
                                         [&settings, device](MediaViewerSlideshowInterval v) {
                                           return settings.setMediaViewerSlideshowInterval(device, v);
                                         },
                                         "viewer-slideshow-interval"),
                                     choiceRow<MediaViewerSlideshowTransition>(
                                         texts.mediaViewerSlideshowTransitionLabel(), {},
                                         slideshowTransitionChoices(texts), prefs.mediaViewerSlideshowTransition,
                                         [&settings, device](MediaViewerSlideshowTransition v) {
                                           return settings.setMediaViewerSlideshowTransition(device, v);
                                         },
                                         "viewer-slideshow-transition")}));
  // Stays null unless the device class has a rotation row, and is passed to the stack in that
  // state.
  Gtk::Widget* screen = nullptr;
  const ViewerSettingsRows rows = viewerSettingsRowsFor(device);
  // The cutout row depends on the rotation row: rotation without cutout gives a group of one row,
  // both give two, and cutout without rotation gives no group at all.
  if (rows.rotation) {
    // A vector rather than a list written in place, as in the groups above, because the second row
    // is added only under a condition.
    std::vector<Gtk::Widget*> screenRows{choiceRow<MediaViewerRotationMode>(
        texts.mediaViewerRotationModeLabel(), texts.mediaViewerRotationModeHint(), rotationModeChoices(texts),
        prefs.mediaViewerRotationMode,
        [&settings, device](MediaViewerRotationMode v) { return settings.setMediaViewerRotationMode(device, v); },
        "viewer-rotation-mode")};
    if (rows.cutout) {
      screenRows.push_back(choiceRow<MediaViewerCutoutMode>(
          texts.mediaViewerCutoutModeLabel(), texts.mediaViewerCutoutModeHint(), cutoutModeChoices(texts),
          prefs.mediaViewerCutoutMode,
          [&settings, device](MediaViewerCutoutMode v) { return settings.setMediaViewerCutoutMode(device, v); },
          "viewer-cutout-mode"));
    }
    screen = Gtk::manage(new SettingsGroup(texts.settingsViewerScreenHeading(), {}, std::move(screenRows)));
  }
  // The order here is the order of the groups. The third entry may be null, so the stack has to go
  // on accepting that.
  return Gtk::manage(new SettingsGroupStack({controls, slideshow, screen}));
}

}  // namespace lumarex::ui
