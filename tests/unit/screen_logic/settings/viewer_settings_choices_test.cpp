// The fullscreen viewer section's rows against the real settings store over
// preferences in memory: the value each choice stores for the device class
// being edited, and which rows each class shows.
#include "screen_logic/settings/viewer_settings_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// Checks the viewer section's choices at three levels: the labels offered, the rows shown for each
// device class, and the texts that reach the preferences. The setters write through the settings
// store, and the raw value is then read back under a key built from the device class and the field
// name. The longest test keeps one store throughout: its later part relies on the values written
// earlier, to show that choosing the current value writes nothing.
std::optional<PreferenceValue> stored(FakeSettings& fake, DeviceClass device, const std::string& field) {
  return fake.store->get("albums." + std::string(deviceClassName(device)) + "." + field);
}

// Converted to std::string first, so the comparison with a stored value is made on the text and
// not on a pointer.
PreferenceValue text(const char* value) {
  return PreferenceValue(std::string(value));
}

// The sizes are asserted before any element is read, since indexing a shorter list would be
// undefined.
TEST(ViewerChoicesTest, OptionsFollowTheTablesInOrder) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  const auto timeouts = overlayTimeoutChoices(english);
  ASSERT_EQ(timeouts.size(), 6u);
  EXPECT_EQ(timeouts.back().label, "1 minute");
  const auto intervals = slideshowIntervalChoices(english);
  ASSERT_EQ(intervals.size(), 7u);
  EXPECT_EQ(intervals[3].label, "20 seconds");
  EXPECT_EQ(intervals.back().label, "60 seconds");
  EXPECT_EQ(slideshowTransitionChoices(english).size(), 4u);
  EXPECT_EQ(rotationModeChoices(english).back().label, "Rotation sensor");
  EXPECT_EQ(cutoutModeChoices(english).back().label, "Use for media and controls");
}

// Desktop has neither optional row, a tablet only the first, and a mobile both.
TEST(ViewerChoicesTest, RowsByDeviceClass) {
  EXPECT_EQ(viewerSettingsRowsFor(DeviceClass::desktop), (ViewerSettingsRows{false, false}));
  EXPECT_EQ(viewerSettingsRowsFor(DeviceClass::tablet), (ViewerSettingsRows{true, false}));
  EXPECT_EQ(viewerSettingsRowsFor(DeviceClass::mobile), (ViewerSettingsRows{true, true}));
}

TEST(ViewerChoicesTest, EachChoiceStoresItsTextForTheEditedClassOnly) {
  FakeSettings fake;
  // The class is taken from a width, as for a real window, and asserted so that a moved breakpoint
  // fails here and not in the key lookups below.
  const DeviceClass device = deviceClassForWidth(1000);  // tablet
  ASSERT_EQ(device, DeviceClass::tablet);
  // The label says "1 minute" but the stored text is "60s", the same text that the 60-second
  // slideshow interval uses under its own field.
  runUntilComplete(fake->setMediaViewerOverlayTimeout(device, MediaViewerOverlayTimeout::minute1));
  EXPECT_EQ(stored(fake, device, "media_viewer_overlay_timeout"), text("60s"));
  runUntilComplete(fake->setMediaViewerSlideshowInterval(device, MediaViewerSlideshowInterval::seconds60));
  EXPECT_EQ(stored(fake, device, "media_viewer_slideshow_interval"), text("60s"));
  runUntilComplete(fake->setMediaViewerSlideshowTransition(device, MediaViewerSlideshowTransition::zoomIn));
  EXPECT_EQ(stored(fake, device, "media_viewer_slideshow_transition"), text("zoom_in"));
  runUntilComplete(fake->setMediaViewerOverlayStart(device, MediaViewerOverlayStart::hidden));
  EXPECT_EQ(stored(fake, device, "media_viewer_overlay_start"), text("hidden"));
  runUntilComplete(fake->setMediaViewerRotationMode(device, MediaViewerRotationMode::sensor));
  EXPECT_EQ(stored(fake, device, "media_viewer_rotation_mode"), text("sensor"));
  runUntilComplete(fake->setMediaViewerCutoutMode(device, MediaViewerCutoutMode::edgeToEdge));
  EXPECT_EQ(stored(fake, device, "media_viewer_cutout_mode"), text("edge_to_edge"));
  // The other classes keep their defaults.
  for (DeviceClass other : {DeviceClass::desktop, DeviceClass::mobile}) {
    // Compares the whole record with a default one, so a write that leaks into any field of
    // another class is caught.
    EXPECT_EQ(fake->albumPreferencesForDevice(other), GalleryPreferences{});
  }
  // Choosing the shown value writes nothing and notifies no one.
  int notified = 0;
  // Connected after the writes above, so the count starts from zero for the choices that follow.
  // The write log is cleared for the same reason.
  sigc::connection connection = fake->signal_changed().connect([&] { ++notified; });
  fake.store->clearWriteLog();
  // Taken after the writes, so it holds minute1 and sensor, the very values chosen again below.
  const GalleryPreferences shown = fake->albumPreferencesForDevice(device);
  auto setTimeout = [&](MediaViewerOverlayTimeout v) { return fake->setMediaViewerOverlayTimeout(device, v); };
  auto setRotation = [&](MediaViewerRotationMode v) { return fake->setMediaViewerRotationMode(device, v); };
  // The shown value equals the choice, so no write is handed back and there is nothing to run.
  EXPECT_FALSE(writeForChoice(shown.mediaViewerOverlayTimeout, MediaViewerOverlayTimeout::minute1, setTimeout));
  EXPECT_FALSE(writeForChoice(shown.mediaViewerRotationMode, MediaViewerRotationMode::sensor, setRotation));
  EXPECT_EQ(fake.store->writes(), 0);
  EXPECT_EQ(notified, 0);
  // Portrait differs from the sensor mode shown, so a task comes back. The caller has to run it,
  // and it is moved out of the optional to do so.
  auto another = writeForChoice(shown.mediaViewerRotationMode, MediaViewerRotationMode::portrait, setRotation);
  ASSERT_TRUE(another);
  runUntilComplete(std::move(*another));
  EXPECT_EQ(stored(fake, device, "media_viewer_rotation_mode"), text("portrait"));
  EXPECT_EQ(notified, 1);
  connection.disconnect();
}

}  // namespace
}  // namespace lumarex::testing
