#pragma once

#include <cstdint>
#include <string>

namespace lumarex {

// The kind of a device asset; only videos are told apart, everything else
// counts as a still image.
enum class DeviceMediaAcquisitionAssetType { image, video, audio, unknown };

// One photo or video of a device's camera roll as the device describes it.
struct DeviceMediaAcquisitionAsset {
  std::string id;
  DeviceMediaAcquisitionAssetType type = DeviceMediaAcquisitionAssetType::image;
  // Milliseconds since 1970 UTC; 0 or less when unknown.
  std::int64_t createdAtMs = 0;
  int width = 0;
  int height = 0;

  bool isVideo() const { return type == DeviceMediaAcquisitionAssetType::video; }
  bool operator==(const DeviceMediaAcquisitionAsset&) const = default;
};

}  // namespace lumarex
