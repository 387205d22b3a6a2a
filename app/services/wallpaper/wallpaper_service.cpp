/*
 * Turns the loosely typed answer of the platform call into a WallpaperTarget, and carries out
 * applies one at a time. Both public apply calls take a turn on turns_ and then share
 * applyUnlocked, which asks a newly made setter and maps its word to a result. A framed picture is
 * first written as a copy, whose fate depends on that result.
 */
#include "services/wallpaper/wallpaper_service.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "engine/channels/wallpaper_channel.hpp"

namespace lumarex {

namespace wallpaper_channel = engine::wallpaper_channel;

WallpaperService::WallpaperService(DescribeCall describeCall, WallpaperCopies copies, SetterFactory makeSetter)
    : describeCall_(std::move(describeCall)), copies_(std::move(copies)), makeSetter_(std::move(makeSetter)) {}

// A word that is not in the list counts as failed.
WallpaperApplyResult WallpaperService::resultFrom(std::string_view word) {
  if (word == wallpaper_words::applied) return WallpaperApplyResult::applied;
  if (word == wallpaper_words::savedToPhotos) return WallpaperApplyResult::savedToPhotos;
  if (word == wallpaper_words::cancelled) return WallpaperApplyResult::cancelled;
  if (word == wallpaper_words::needsCrop) return WallpaperApplyResult::needsCrop;
  if (word == wallpaper_words::unavailable) return WallpaperApplyResult::unavailable;
  return WallpaperApplyResult::failed;
}

// Clamps before the cast, since converting an out-of-range floating value to int is undefined:
// 5000000000 gives 2147483647. Fractions are rounded, so 1079.6 gives 1080; non-numbers, NaN and
// infinities give 0, which describe() rejects as a screen size for in-app cropping.
int WallpaperService::intFrom(const nlohmann::json& value) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  if (value.is_number_integer()) {
    auto n = value.is_number_unsigned() ? static_cast<long double>(value.get<std::uint64_t>())
                                        : static_cast<long double>(value.get<std::int64_t>());
    return n < kMin ? kMin : n > kMax ? kMax : static_cast<int>(n);
  }
  if (value.is_number_float()) {
    double n = value.get<double>();
    if (!std::isfinite(n)) return 0;
    n = std::round(n);
    return n < kMin ? kMin : n > kMax ? kMax : static_cast<int>(n);
  }
  return 0;
}

WallpaperMode WallpaperService::modeFrom(const nlohmann::json& value) {
  if (!value.is_string()) return WallpaperMode::unsupported;
  const auto& word = value.get_ref<const std::string&>();
  if (word == wallpaper_channel::kSystemCrop) return WallpaperMode::systemCrop;
  if (word == wallpaper_channel::kInAppCrop) return WallpaperMode::inAppCrop;
  if (word == wallpaper_channel::kPhotosLibrary) return WallpaperMode::photosLibrary;
  return WallpaperMode::unsupported;
}

// A missing channel or a null answer means unsupported, while an answer of another shape throws.
// Only the in-app crop mode needs a screen size and a working setter, so the other modes skip
// those checks.
Task<WallpaperTarget> WallpaperService::describe() const {
  std::optional<nlohmann::json> answer;
  try {
    answer = co_await describeCall_();
  } catch (const WallpaperChannelUnavailable&) {
    co_return kUnsupportedWallpaperTarget;
  }
  if (!answer || answer->is_null()) co_return kUnsupportedWallpaperTarget;
  if (!answer->is_object()) throw std::runtime_error("the wallpaper description is not a map");
  auto field = [&](const char* name) { return answer->contains(name) ? answer->at(name) : nlohmann::json(); };
  WallpaperTarget target{modeFrom(field(wallpaper_channel::kMode)), intFrom(field(wallpaper_channel::kScreenWidth)),
                         intFrom(field(wallpaper_channel::kScreenHeight))};
  if (target.mode == WallpaperMode::inAppCrop) {
    if (target.screenWidth <= 0 || target.screenHeight <= 0) co_return kUnsupportedWallpaperTarget;
    auto setter = makeSetter_();
    bool canSet = co_await setter.canSet();
    if (!canSet) co_return kUnsupportedWallpaperTarget;
  }
  co_return target;
}

Task<WallpaperApplyResult> WallpaperService::applyUnlocked(std::string path, bool cropped) {
  if (path.empty()) co_return WallpaperApplyResult::unavailable;
  if (!cropped) co_return WallpaperApplyResult::needsCrop;
  auto setter = makeSetter_();
  auto word = co_await setter.apply(std::move(path));
  co_return resultFrom(word);
}

Task<WallpaperApplyResult> WallpaperService::apply(std::string path, bool cropped) {
  // The guard needs a name: a temporary would give the turn back at the end of this statement.
  auto turn = co_await turns_.acquire();
  auto result = co_await applyUnlocked(std::move(path), cropped);
  co_return result;
}

Task<WallpaperApplyResult> WallpaperService::applyFramedPicture(std::string jpegBytes) {
  // The turn also covers the writing and pruning of copies; otherwise one call's prune could
  // delete the copy another has just written.
  auto turn = co_await turns_.acquire();
  auto path = co_await copies_.write(std::move(jpegBytes));
  if (!path) co_return WallpaperApplyResult::failed;
  WallpaperApplyResult result = WallpaperApplyResult::failed;
  std::exception_ptr error;
  try {
    // Calling apply() here would wait for the turn this call already holds and never finish.
    result = co_await applyUnlocked(*path, true);
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is kept and rethrown after
    // the removal.
    error = std::current_exception();
  }
  if (error) {
    // A copy the desktop never took is removed however the apply ended.
    co_await copies_.remove(*path);
    std::rethrow_exception(error);
  }
  if (result == WallpaperApplyResult::applied) {
    // Older copies go only after the new one was applied; until then the previous picture's file
    // stays.
    co_await copies_.prune(*path);
  } else {
    co_await copies_.remove(*path);
  }
  co_return result;
}

}  // namespace lumarex
