#pragma once

#include <cstdint>
#include <string_view>

// Placeholder looks made from a seed text (the album id for albums, the
// relative path for items), so a tile has a colour and a shape before its
// media are read. The values are stored with the record once made, so the
// hash behind them may never change: it is FNV-1a over the seed's UTF-8
// bytes, 32 bits.
namespace lumarex {

std::uint32_t seedHash(std::string_view seed);

// One of eight tile colours (ARGB).
std::uint32_t accentColorForSeed(std::string_view seed);

// From 0.78 to 1.15 in steps of 0.01.
double aspectRatioForSeed(std::string_view seed);

}  // namespace lumarex
