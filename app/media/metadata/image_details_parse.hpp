#pragma once

#include <cstddef>
#include <string>

#include "media/metadata/local_media_details.hpp"

namespace lumarex::metadata {

// The most of an image file the details read: a larger file gives the
// details of its head. A JPEG is read only up to its first scan.
inline constexpr std::size_t kImageDetailsReadLimit = 64u * 1024 * 1024;

// What the image parse is given (it runs in the killable worker).
struct ImageDetailsRequest {
  std::string fileName;
  std::string path;
  std::int64_t sizeBytes = 0;
  std::optional<localtime::Moment> modified;
  std::optional<localtime::Moment> takenAt;
  bool includeSections = true;

  nlohmann::json toJson() const;
  static ImageDetailsRequest fromJson(const nlohmann::json& json);
};

// The head of an image file the details need; throws std::system_error
// when the file cannot be read, or is not a regular file.
std::string readImageDetailsBytes(const std::string& path, std::size_t limit = kImageDetailsReadLimit);

// The details of an image from its bytes: EXIF and IPTC values, camera,
// exposure, capture time and pixel size.
LocalMediaDetails imageDetailsFromBytes(const ImageDetailsRequest& request, std::string_view bytes);

// Reads the file and parses it; throws when the file cannot be read.
LocalMediaDetails parseImageDetails(const ImageDetailsRequest& request);

// A width or height text of the EXIF tags: its first run of decimal digits
// when that is a number above 0 ("4032 pixels" gives 4032).
std::optional<std::int64_t> pixelCountFromText(std::string_view text);

// "Canon" + "Canon EOS R5" gives the model alone; "SONY" + "ILCE-7M3"
// gives both; none when both are empty.
std::optional<std::string> joinCamera(std::string_view make, std::string_view model);

}  // namespace lumarex::metadata
