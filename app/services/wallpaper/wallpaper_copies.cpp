/*
 * Stores, deletes and clears out picture files in one folder, with the disk work of each call run
 * on the io lane. The jobs own copies of the folder and the path, so they do not depend on this
 * object while they run.
 */
#include "services/wallpaper/wallpaper_copies.hpp"

#include <memory>
#include <utility>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/random_uuid.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

fs::path normalised(const fs::path& path) {
  std::error_code error;
  auto absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

}  // namespace

WallpaperCopies::WallpaperCopies(fs::path applicationSupportDir)
    : folder_(std::move(applicationSupportDir) / "wallpapers") {}

Task<std::optional<std::string>> WallpaperCopies::write(std::string bytes) const {
  auto job = [folder = folder_, bytes = std::move(bytes)]() -> std::optional<std::string> {
    try {
      files::ensurePrivateDirectory(folder);
      auto path = folder / (randomUuid() + ".jpg");
      files::writeAtomically(path, bytes, 0600);
      return path.string();
    } catch (...) {
      // An exception from any step becomes an empty result, so callers have one failure to test
      // for.
      return std::nullopt;
    }
  };
  auto path = co_await onWorker(Lane::io, std::move(job));
  co_return path;
}

Task<void> WallpaperCopies::remove(std::string path) const {
  auto job = [path = std::move(path)] {
    std::error_code ignored;
    fs::remove(path, ignored);
  };
  co_await onWorker(Lane::io, std::move(job));
}

Task<void> WallpaperCopies::prune(std::string keep) const {
  // Both sides of the comparison are normalised; otherwise a relative or dotted spelling of `keep`
  // would not match its entry and the file would be deleted.
  auto job = [folder = folder_, keep = normalised(keep)] {
    std::error_code error;
    if (!fs::exists(folder, error)) return;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    // increment reports through `error`, where a range-based loop would throw.
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
      if (error) return;
      std::error_code ignored;
      if (!it->is_regular_file(ignored)) continue;
      if (normalised(it->path()) == keep) continue;
      fs::remove(it->path(), ignored);
    }
  };
  co_await onWorker(Lane::io, std::move(job));
}

}  // namespace lumarex
