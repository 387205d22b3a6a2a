#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"

// The account photo made from a picture the user chose.
namespace lumarex {

struct PreparedAvatarPhoto {
  std::string bytes;
  // "avatar.jpg" or "avatar.heic".
  std::string fileName;
  // True for the square JPEG made here; false for a HEIF passed on as it is.
  bool previewable = false;
  bool operator==(const PreparedAvatarPhoto&) const = default;
};

// The centred square, at most 512 x 512, as JPEG at quality 85 with the
// source's EXIF minus its orientation; a HEIF that cannot be decoded is
// passed on unchanged; none for anything else. Runs on a worker.
Task<std::optional<PreparedAvatarPhoto>> prepareAvatarUpload(std::string bytes);
std::optional<PreparedAvatarPhoto> prepareAvatarUploadSync(std::string_view bytes);

// True when the bytes begin with an ISO "ftyp" box naming a HEIF brand.
bool isHeifContainer(std::string_view bytes);

}  // namespace lumarex
