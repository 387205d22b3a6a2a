#pragma once

#include <optional>
#include <string>

// How the media details show numbers the player reports.
namespace lumarex::metadata {

// "8.2 Mbps", "2 kbps", "999 bps"; none for none or at most 0.
std::optional<std::string> formatBitrate(std::optional<double> bitsPerSecond);
// "30 fps", "7.50 fps"; none for none or at most 0.
std::optional<std::string> formatFrameRate(std::optional<double> framesPerSecond);
// Three decimals ("1.778"); none for none or at most 0.
std::optional<std::string> formatAspect(std::optional<double> ratio);
// "1920 x 1080" when both are above 0.
std::optional<std::string> formatDimensions(std::optional<long long> width, std::optional<long long> height);
// A number with `decimals` places, halves rounded away from zero.
std::string fixedDecimals(double value, int decimals);

}  // namespace lumarex::metadata
