#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "media/image/avatar_upload.hpp"
#include "models/account/auth_records.hpp"

namespace lumarex {

// What one Save of the profile sends, in this order: the name, then either
// the new photo or the removal of the stored one.
struct ProfileSavePlan {
  std::optional<std::string> name;
  std::optional<PreparedAvatarPhoto> photo;
  bool removePhoto = false;

  bool empty() const { return !name && !photo && !removePhoto; }
  bool operator==(const ProfileSavePlan&) const = default;
};

// The edits of the profile dialog, apart from the widgets: the name as
// typed, a photo chosen but not saved yet, and the wish to remove the stored
// photo. A chosen photo and the removal exclude each other.
class EditProfileForm {
 public:
  explicit EditProfileForm(std::string nameText = {}) : nameText_(std::move(nameText)) {}

  void setNameText(std::string text) { nameText_ = std::move(text); }
  const std::string& nameText() const { return nameText_; }
  // The name as it would be sent.
  std::string name() const;
  bool nameMissing() const { return name().empty(); }

  const std::optional<PreparedAvatarPhoto>& pendingPhoto() const { return pendingPhoto_; }
  bool removeRequested() const { return removePhoto_; }
  void choosePhoto(PreparedAvatarPhoto photo);
  void removePhoto();

  // The remove action is offered for a chosen photo, or for the stored one
  // while its removal is not asked for yet.
  bool offersRemove(const std::optional<std::string>& avatarUrl) const;
  // The stored photo's address while it is to stay; none once removed.
  std::optional<std::string> shownAddress(const std::optional<std::string>& avatarUrl) const;

  // Measured against the account as it is now, so that a step a failed
  // Save already applied is not sent again.
  ProfileSavePlan planSave(const AuthUser& current) const;

 private:
  std::string nameText_;
  std::optional<PreparedAvatarPhoto> pendingPhoto_;
  bool removePhoto_ = false;
};

// Past this a picked file cannot be a photo for the account, and it is not
// read at all.
inline constexpr std::uintmax_t kMaxPickedPhotoBytes = 50ull * 1024 * 1024;

// A picked file that cannot serve as the photo: not a regular file, too
// large, or refused by the system.
class PickedPhotoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a file the user picked, following links; refuses anything
// but a regular file of at most `maxBytes` before reading it. Blocking: run
// it on the I/O lane.
std::string readPickedPhoto(const std::filesystem::path& file, std::uintmax_t maxBytes = kMaxPickedPhotoBytes);

}  // namespace lumarex
