#pragma once

#include <optional>
#include <string>

#include "media/video/media_player.hpp"

namespace lumarex {

// A property read as a whole number: its leading integer, none when absent
// or not a number.
std::optional<long long> integerProperty(MediaPlayer& player, const std::string& name);
// A property read as a real number; none when absent or not a number.
std::optional<double> realProperty(MediaPlayer& player, const std::string& name);

}  // namespace lumarex
