/*
 * Parses the text of a player's properties into numbers.
 */
#include "media/video/player_properties.hpp"

#include <charconv>

namespace lumarex {

std::optional<long long> integerProperty(MediaPlayer& player, const std::string& name) {
  const auto text = player.property(name);
  if (!text) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The parse may stop early, so "25.9" gives 25, while a number too large for the type reports an
  // error and gives none.
  if (error != std::errc() || end == text->data()) return std::nullopt;
  return value;
}

std::optional<double> realProperty(MediaPlayer& player, const std::string& name) {
  const auto text = player.property(name);
  if (!text) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end == text->data()) return std::nullopt;
  return value;
}

}  // namespace lumarex
