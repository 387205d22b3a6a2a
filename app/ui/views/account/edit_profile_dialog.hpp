#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AppLockAccess;
class AuthProvider;
}  // namespace lumarex

namespace lumarex::ui {

// Asks the user for one image file: its path, or none when cancelled.
using PhotoFilePicker = std::function<Task<std::optional<std::filesystem::path>>()>;

// What the profile dialog needs. The session and the lock must outlive the
// dialog; `lock` is none without an app lock.
struct EditProfileServices {
  NavigatorKey key;
  AuthProvider& auth;
  AppLockAccess* lock = nullptr;
  // Empty: the desktop's file dialog over the navigator's window.
  PhotoFilePicker pickPhotoFile;
};

// Lets the signed-in user change the account's name and photo. True after
// a save went through; none after Cancel, a Save with nothing changed, or
// when dismissed (and at once when no navigator is mounted).
Task<std::optional<bool>> showEditProfileDialog(EditProfileServices services);

}  // namespace lumarex::ui
