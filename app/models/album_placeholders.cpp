/*
 * Hashes a seed and reduces the hash by a remainder to a colour or a ratio, so equal seeds look
 * equal.
 */
#include "models/album_placeholders.hpp"

#include <array>

namespace lumarex {

namespace {

// The hash remainder is the index, so reordering or resizing this list changes the colours of
// existing seeds.
constexpr std::array<std::uint32_t, 8> kAccentColors{0xFF2E6AF2, 0xFF0F8D7C, 0xFFF09A3E, 0xFFE7516E,
                                                     0xFF496A81, 0xFF758B3A, 0xFF4CC9F0, 0xFF7D5BF5};

}  // namespace

std::uint32_t seedHash(std::string_view seed) {
  std::uint32_t h = 2166136261u;
  for (unsigned char byte : seed) {
    h ^= byte;
    h *= 16777619u;
  }
  return h;
}

std::uint32_t accentColorForSeed(std::string_view seed) {
  return kAccentColors[seedHash(seed) % kAccentColors.size()];
}

double aspectRatioForSeed(std::string_view seed) {
  return static_cast<double>(seedHash(seed) % 38) / 100.0 + 0.78;
}

}  // namespace lumarex
