#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a file name is fitted into the 255 bytes that Linux file systems allow
// for one name, and how it is split for the " (n)" suffixes of unique names.
namespace lumarex {

inline constexpr std::size_t kMaxFileNameBytes = 255;

struct SplitFileName {
  std::string base;
  // From the last dot, dot included; empty for a name without a dot or
  // whose only dot is its first character.
  std::string extension;

  bool operator==(const SplitFileName&) const = default;
};

SplitFileName splitFileName(std::string_view name);

// base + suffix + extension, the base cut at a code-point boundary so the
// whole stays within 255 bytes; the suffix and the extension stay whole.
std::string fittedFileName(std::string_view base, std::string_view extension, std::string_view suffix = {});

// True for the still-image names that may become an album's preview.
bool isImageAsset(std::string_view name);

}  // namespace lumarex
