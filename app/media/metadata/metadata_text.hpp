#pragma once

#include <string>
#include <string_view>

// Small text helpers of the metadata readers, which compare ASCII names and
// numbers only, whatever the locale.
namespace lumarex::metadata {

// ASCII letters lower-cased (or upper-cased); other bytes kept.
inline std::string asciiLowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
inline std::string asciiUpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace lumarex::metadata
