#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace lumarex {
class AppLockAccess;
class AuthProvider;
}  // namespace lumarex

namespace lumarex::ui {

// Asks the user for one image file: its path, or none when cancelled.
using PhotoFilePicker = std::function<Task<std::optional<std::filesystem::path>>()>;

// Makes the account's avatar for the preview: the name to draw initials
// from, the photo address (none: no photo) and the radius. The widget is
// handed over managed (Gtk::manage); it is made anew whenever the name or
// the address it shows changes.
using ProfileAvatarBuilder = std::function<Gtk::Widget*(const std::optional<std::string>& name,
                                                        const std::optional<std::string>& photoAddress, double radius)>;

// What the profile dialog needs. The session and the lock must outlive the
// dialog; `lock` is none without an app lock.
struct EditProfileServices {
  NavigatorKey key;
  AuthProvider& auth;
  AppLockAccess* lock = nullptr;
  // Empty: the desktop's file dialog over the navigator's window.
  PhotoFilePicker pickPhotoFile;
  // Empty: a plain circle with a person icon.
  ProfileAvatarBuilder avatar;
};

// Lets the signed-in user change the account's name and photo. True after
// a save went through; none after Cancel, a Save with nothing changed, or
// when dismissed (and at once when no navigator is mounted).
Task<std::optional<bool>> showEditProfileDialog(EditProfileServices services);

}  // namespace lumarex::ui
