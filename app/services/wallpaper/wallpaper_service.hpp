#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/async_queue.hpp"
#include "core/task.hpp"
#include "services/wallpaper/linux_wallpaper_setter.hpp"
#include "services/wallpaper/wallpaper_copies.hpp"
#include "services/wallpaper/wallpaper_types.hpp"

namespace lumarex {

// Thrown by the describe call when the runner serves no wallpaper channel or
// answers with a platform error; the service reads it as "unsupported".
class WallpaperChannelUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sets a picture as the desktop background.
class WallpaperService {
 public:
  // Asks the runner's wallpaper channel "describe" and gives its answer map,
  // or none for an empty answer.
  using DescribeCall = std::function<Task<std::optional<nlohmann::json>>()>;
  using SetterFactory = std::function<LinuxWallpaperSetter()>;

  WallpaperService(DescribeCall describeCall, WallpaperCopies copies,
                   SetterFactory makeSetter = platformCreateLinuxWallpaperSetter);
  WallpaperService(const WallpaperService&) = delete;
  WallpaperService& operator=(const WallpaperService&) = delete;

  // What this machine offers; an unreachable runner gives the unsupported
  // target, other errors reach the caller.
  Task<WallpaperTarget> describe() const;

  // Hands an image file to the desktop; `cropped` says it is framed for the
  // screen already. Waits for any apply in progress.
  Task<WallpaperApplyResult> apply(std::string path, bool cropped);

  // The whole framed apply as one turn: writes the rendered picture as a new
  // copy, applies it, and then keeps only that copy when it was applied, or
  // removes it when it was not. Two such turns never overlap, so one cannot
  // prune the copy that another has just handed to the desktop. A copy that
  // cannot be written gives `failed` and applies nothing.
  Task<WallpaperApplyResult> applyFramedPicture(std::string jpegBytes);

  const WallpaperCopies& copies() const { return copies_; }

  static WallpaperApplyResult resultFrom(std::string_view word);
  // An integer as it is, any other number rounded (halves away from zero),
  // anything else 0.
  static int intFrom(const nlohmann::json& value);
  static WallpaperMode modeFrom(const nlohmann::json& value);

 private:
  Task<WallpaperApplyResult> applyUnlocked(std::string path, bool cropped);

  DescribeCall describeCall_;
  WallpaperCopies copies_;
  SetterFactory makeSetter_;
  AsyncQueue turns_;
};

}  // namespace lumarex
