#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/local_time.hpp"

namespace lumarex {

// How often on-this-day (and the trips offer) may be offered; stored by name.
enum class OnThisDayFrequency { daily, weekly, monthly, never };
inline constexpr std::array<OnThisDayFrequency, 4> kOnThisDayFrequencies{
    OnThisDayFrequency::daily, OnThisDayFrequency::weekly, OnThisDayFrequency::monthly, OnThisDayFrequency::never};

// "daily", "weekly", "monthly", "never".
std::string_view onThisDayFrequencyName(OnThisDayFrequency frequency);
// The value with exactly that name; any other text, or none, is weekly.
OnThisDayFrequency onThisDayFrequencyFromName(std::optional<std::string_view> name);

// How many items one on-this-day slideshow holds; stored by its count.
enum class OnThisDaySlideshowSize { ten, twenty, fifty };
inline constexpr std::array<OnThisDaySlideshowSize, 3> kOnThisDaySlideshowSizes{
    OnThisDaySlideshowSize::ten, OnThisDaySlideshowSize::twenty, OnThisDaySlideshowSize::fifty};

// 10, 20, 50.
int onThisDaySlideshowCount(OnThisDaySlideshowSize size);
// The value with exactly that count; any other number, or none, is twenty.
OnThisDaySlideshowSize onThisDaySlideshowSizeFromCount(std::optional<std::int64_t> count);

// Whether the offer is due now, given when it was last shown (none: never).
// Calendar days, months and years are those of the local time zone.
bool onThisDayDue(OnThisDayFrequency frequency, std::optional<localtime::Moment> lastShown, localtime::Moment now);

}  // namespace lumarex
