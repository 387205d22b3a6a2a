#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/local_time.hpp"
#include "media/library/device_media_asset.hpp"
#include "media/metadata/media_dates.hpp"

// When and how large a photo or video was taken, to recognise a device asset
// that the library already holds.
namespace lumarex::metadata {

// The local calendar fields of `moment` (sub-seconds dropped) counted as if
// they were UTC: equal for two clocks that showed the same time, whatever
// their zones.
std::int64_t wallClockSecondOf(localtime::Moment moment);

struct CaptureFingerprint {
  bool video = false;
  // The wall-clock second of capture.
  std::optional<std::int64_t> wall;
  // The capture instant in seconds since 1970 UTC.
  std::optional<std::int64_t> utc;
  // 0 when unknown.
  int width = 0;
  int height = 0;

  // The device's own record: its capture time read in the process's zone.
  static CaptureFingerprint fromDeviceAsset(const DeviceMediaAcquisitionAsset& asset);

  // "CaptureFingerprint(video: false, wall: 1, utc: null, 4000x3000)".
  std::string toString() const;
  bool operator==(const CaptureFingerprint&) const = default;
};

// The fingerprint of one library file: EXIF tags and the image header for
// images, the movie and track headers for ISO media videos, else the date
// and time in the file name. None when the file tells no capture time.
// Blocking reads of bounded size; never throws.
std::optional<CaptureFingerprint> readCaptureFingerprint(const std::filesystem::path& path,
                                                         localtime::Moment now = currentMoment());

}  // namespace lumarex::metadata
