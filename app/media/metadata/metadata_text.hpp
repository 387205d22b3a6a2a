#pragma once

#include <string>
#include <string_view>

// Small text helpers of the metadata readers, which compare ASCII names and
// numbers only, whatever the locale.
namespace lumarex::metadata {

// Without leading and trailing ASCII white space.
inline std::string_view trimmedText(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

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
