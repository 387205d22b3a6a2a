#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// Whether the platform offers a default albums folder and, if so, where.
struct DefaultAlbumsFolderConfiguration {
  bool isSupported = false;
  std::optional<std::string> path;  // none when not supported

  bool operator==(const DefaultAlbumsFolderConfiguration&) const = default;
};

// Where the pictures folder is looked up. `home` is the HOME folder (none or
// blank: no pictures folder); `configDir` holds "user-dirs.dirs" and is the
// ".config" folder of the home folder when not given.
struct PicturesFolderEnvironment {
  std::optional<std::string> home;
  std::optional<std::filesystem::path> configDir;

  // HOME of this process.
  static PicturesFolderEnvironment fromProcess();
};

// The user's pictures folder: the first "XDG_PICTURES_DIR=" line of
// "user-dirs.dirs" with a non-empty value (one pair of enclosing double
// quotes stripped, every "$HOME" replaced by the home folder; nothing else
// is expanded, and a value that is not then an absolute path is passed
// over), else "Pictures" in the home folder. None without a home folder.
// A "user-dirs.dirs" that exists but cannot be read throws.
std::optional<std::filesystem::path> resolveLinuxPicturesFolder(const PicturesFolderEnvironment& environment);

// The pictures folder joined with "Lumarex"; unsupported without a home
// folder. Reads the file on a worker.
Task<DefaultAlbumsFolderConfiguration> resolvePlatformDefaultAlbumsFolderConfiguration(
    PicturesFolderEnvironment environment = PicturesFolderEnvironment::fromProcess());

}  // namespace lumarex
