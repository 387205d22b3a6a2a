/*
 * Works out where albums are kept by default when the user has chosen nothing. The process
 * environment is captured once into a plain struct, the lookup turns that struct into a pictures
 * folder by reading one setting from a text file, and the coroutine at the end runs the lookup on
 * the I/O lane and appends the album folder's name. The lookup itself reads no environment
 * variable, so its answer depends only on the struct and the file system.
 */
#include "media/library/default_albums_folder.hpp"

#include <cstdlib>
#include <system_error>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/trim_white_space.hpp"

namespace lumarex {

namespace {

std::filesystem::path normalised(const std::filesystem::path& path) {
  auto normal = path.lexically_normal();
  // "/a/b/" and "/a/b" are the same folder; keep the form without the slash.
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    // Stepping over the inserted text means it is not searched again; a home folder that itself
    // contained "$HOME" would otherwise be expanded without end.
    pos += with.size();
  }
}

}  // namespace

PicturesFolderEnvironment PicturesFolderEnvironment::fromProcess() {
  PicturesFolderEnvironment environment;
  if (const char* home = std::getenv("HOME")) environment.home = home;
  return environment;
}

std::optional<std::filesystem::path> resolveLinuxPicturesFolder(const PicturesFolderEnvironment& environment) {
  if (!environment.home) return std::nullopt;
  std::string home(trimWhiteSpace(*environment.home));
  if (home.empty()) return std::nullopt;

  std::filesystem::path configDir =
      environment.configDir ? *environment.configDir : std::filesystem::path(home) / ".config";
  std::filesystem::path userDirs = configDir / "user-dirs.dirs";
  std::error_code ec;
  // With the error code passed in, a failed check counts as "no such file" and leads to the
  // "Pictures" fallback instead of throwing.
  if (std::filesystem::exists(userDirs, ec)) {
    std::string contents = files::readAll(userDirs);
    std::string_view rest(contents);
    constexpr std::string_view kPrefix = "XDG_PICTURES_DIR=";
    while (!rest.empty()) {
      auto end = rest.find('\n');
      std::string_view line = trimWhiteSpace(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.starts_with(kPrefix)) continue;
      std::string_view value = trimWhiteSpace(line.substr(kPrefix.size()));
      // The size check keeps a lone quote from being taken as both the opening and the closing
      // one. With the home folder "/home/u", the value "$HOME/Bilder" in quotes becomes
      // /home/u/Bilder.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      std::string expanded(value);
      replaceAll(expanded, "$HOME", home);
      expanded = std::string(trimWhiteSpace(expanded));
      // An unusable line is passed over rather than ending the search, so a later line can still
      // supply the folder.
      if (expanded.empty()) continue;
      std::filesystem::path folder(expanded);
      // The file is read, never evaluated: a value that does not name an
      // absolute folder after the one expansion is not a usable setting.
      if (!folder.is_absolute()) continue;
      return normalised(folder);
    }
  }
  return normalised(std::filesystem::path(home) / "Pictures");
}

Task<DefaultAlbumsFolderConfiguration> resolvePlatformDefaultAlbumsFolderConfiguration(
    PicturesFolderEnvironment environment) {
  auto job = [environment] { return resolveLinuxPicturesFolder(environment); };
  auto onPool = onWorker(Lane::io, std::move(job));
  auto pictures = co_await onPool;
  if (!pictures) co_return DefaultAlbumsFolderConfiguration{};
  co_return DefaultAlbumsFolderConfiguration{true, (*pictures / "Lumarex").string()};
}

}  // namespace lumarex
