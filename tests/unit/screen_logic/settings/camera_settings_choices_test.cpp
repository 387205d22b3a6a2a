// The camera section's album row and status line, and what its choices
// store through the real settings store over preferences in memory.
#include "screen_logic/settings/camera_settings_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// Feeds hand-made album lists to the camera row and checks which albums are offered, in what
// order, and which value is selected. A chosen value then goes through cameraAlbumIdForChoice into
// the settings store, where the automatic choice means that no id is stored. The status texts are
// checked on their own, without a store.
Album album(const std::string& id, const std::string& title, bool shared = false, bool canEdit = true) {
  Album a;
  a.id = id;
  a.title = title;
  a.shared = shared;
  a.canEditMedia = canEdit;
  return a;
}

std::vector<std::string> labels(const CameraAlbumRow& row) {
  std::vector<std::string> out;
  for (const auto& option : row.options) out.push_back(option.label);
  return out;
}

TEST(CameraChoicesTest, CandidatesAreWritableAlbumsByTheirLowerCasedTitles) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  const std::vector<Album> albums{album("b", "beach"), album("r", "Read only", true, false), album("a", "Alps"),
                                  album("s", "Shared edit", true, true), album("t", "<b>Tags</b>")};
  const CameraAlbumRow row = cameraAlbumRow(english, albums, std::nullopt);
  // The read-only album drops out and the tagged title stays as typed. Lower-casing decides the
  // order: compared by raw bytes, "Shared edit" would come before "beach", because capitals sort
  // first.
  EXPECT_EQ(labels(row),
            (std::vector<std::string>{"Automatic (Camera)", "<b>Tags</b>", "Alps", "beach", "Shared edit"}));
  EXPECT_EQ(row.value, kAutomaticCameraAlbum);
}

TEST(CameraChoicesTest, AStoredAlbumThatIsGoneOrReadOnlyShowsUnavailable) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  const std::vector<Album> albums{album("a", "Alps"), album("r", "Read only", true, false)};
  // "r" is in the list but can't be edited, and "deleted" is in no list; both must end the same
  // way.
  for (const char* stored : {"r", "deleted"}) {
    const CameraAlbumRow row = cameraAlbumRow(english, albums, std::string(stored));
    EXPECT_EQ(row.value, stored);
    // The row keeps the stored id as its value though no option carries it, which is why it needs
    // a separate label.
    EXPECT_TRUE(std::ranges::none_of(row.options, [&](const auto& o) { return o.value == stored; }));
    EXPECT_EQ(row.unlistedLabel, "Unavailable");
  }
}

TEST(CameraChoicesTest, ChoosingAnAlbumStoresItsIdAndAutomaticRemovesIt) {
  FakeSettings fake;
  runUntilComplete(fake->setCameraAlbumId(cameraAlbumIdForChoice("album-7")));
  EXPECT_EQ(fake.store->get("settings.camera_album_id"), PreferenceValue(std::string("album-7")));
  fake.store->clearWriteLog();
  // The same id a second time is no change, so nothing is written.
  runUntilComplete(fake->setCameraAlbumId(cameraAlbumIdForChoice("album-7")));
  EXPECT_EQ(fake.store->writes(), 0);
  runUntilComplete(fake->setCameraAlbumId(cameraAlbumIdForChoice(kAutomaticCameraAlbum)));
  EXPECT_FALSE(fake.store->get("settings.camera_album_id").has_value());
}

TEST(CameraChoicesTest, StatusLines) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  using Status = DeviceMediaAcquisitionPermissionStatus;
  // The flag is decided before the status: notSupported gives the checking text while the flag is
  // false, and the phones-and-tablets text once it is true.
  EXPECT_EQ(cameraAcquisitionStatusText(english, false, Status::notSupported), "Checking camera-library access.");
  EXPECT_EQ(cameraAcquisitionStatusText(english, true, Status::notSupported),
            "Automatic camera import is available on phones and tablets only.");
  EXPECT_EQ(cameraAcquisitionStatusText(english, true, Status::authorized),
            "Lumarex is watching for new camera photos and videos.");
}

}  // namespace
}  // namespace lumarex::testing
