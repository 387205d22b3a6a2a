/*
 * Keeps the profile dialog's unsaved edits and works out what a save has to send, and separately
 * loads a picked photo from disk. The pending photo and the removal wish are never set together,
 * since setting either clears the other. Nothing here sends anything: planSave() compares the
 * edits with the account and returns only the differences.
 */
#include "providers/account/edit_profile_form.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/trim_white_space.hpp"
#include "engine/unique_fd.hpp"

namespace lumarex {

std::string EditProfileForm::name() const {
  return std::string(trimWhiteSpace(nameText_, WhiteSpace::unicode));
}

void EditProfileForm::choosePhoto(PreparedAvatarPhoto photo) {
  pendingPhoto_ = std::move(photo);
  removePhoto_ = false;
}

void EditProfileForm::removePhoto() {
  // Also drops a photo chosen but not saved, so a single removal undoes the choice and marks the
  // stored photo for removal.
  pendingPhoto_.reset();
  removePhoto_ = true;
}

namespace {
// An empty address counts as no photo, just like an absent one.
bool hasAddress(const std::optional<std::string>& avatarUrl) {
  return avatarUrl && !avatarUrl->empty();
}
}  // namespace

bool EditProfileForm::offersRemove(const std::optional<std::string>& avatarUrl) const {
  return pendingPhoto_.has_value() || (!removePhoto_ && hasAddress(avatarUrl));
}

std::optional<std::string> EditProfileForm::shownAddress(const std::optional<std::string>& avatarUrl) const {
  if (removePhoto_) return std::nullopt;
  return avatarUrl;
}

ProfileSavePlan EditProfileForm::planSave(const AuthUser& current) const {
  ProfileSavePlan plan;
  const std::string typed = name();
  // Compares the trimmed text, so " Ann " against a stored "Ann" sends no name. An emptied field
  // does differ and yields an empty name; nameMissing() tells the caller of that case.
  if (typed != current.name) plan.name = typed;
  plan.photo = pendingPhoto_;
  // Asks for removal only while the account still has a photo. Once a removal has gone through and
  // the address is gone, planning again leaves it out.
  plan.removePhoto = !pendingPhoto_ && removePhoto_ && hasAddress(current.avatarUrl);
  return plan;
}

namespace {

// Never returns. An error of 0 leaves out the system's text, for refusals that come from the
// checks here and not from a failed call.
[[noreturn]] void refuse(const std::string& what, const std::filesystem::path& file, int error = 0) {
  std::string message = what + ": " + file.string();
  if (error != 0) message += ": " + std::string(std::strerror(error));
  throw PickedPhotoError(message);
}

}  // namespace

std::string readPickedPhoto(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  // Non-blocking, so that a FIFO or a device is refused by the check below
  // instead of waiting for a writer.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) refuse("Cannot open the picked file", file, errno);
  struct stat info {};
  // Examines the opened descriptor and not the path, so the checks apply to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) refuse("Cannot read the picked file", file, errno);
  if (!S_ISREG(info.st_mode)) refuse("The picked file is not a regular file", file);
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) refuse("The picked file is too large", file);

  // A file that grows while it is read is cut off past the limit and refused.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      refuse("Cannot read the picked file", file, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The size checked earlier may be out of date by now. Checking after each chunk keeps the
    // excess held in memory to at most one 64 KiB buffer.
    if (bytes.size() > maxBytes) refuse("The picked file is too large", file);
  }
  return bytes;
}

}  // namespace lumarex
