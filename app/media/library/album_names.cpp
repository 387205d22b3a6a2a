/*
 * Turns names and titles people type into ones fit for files, folders and albums, and recognises
 * two kinds of folder name. Cleaning trims first, then replaces characters, and falls back to a
 * fixed word when nothing usable is left. Album titles are compared in folded form but returned as
 * written.
 */
#include "media/library/album_names.hpp"

#include <array>
#include <unordered_set>

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "media/library/media_paths.hpp"

namespace lumarex {

namespace {

constexpr std::string_view kFallbackFileName = "asset";
constexpr std::string_view kFallbackTitle = "Album";

bool isReservedCharacter(char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

// "" and the two dot names would join to the folder itself or its parent;
// a NUL byte would cut the name short where the system reads it.
bool unusableName(std::string_view name) {
  return name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos;
}

// Plain ranges do not depend on the locale and are defined for negative char values too.
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Leaves the bytes of multi-byte UTF-8 characters as they are.
char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string sanitizeFileName(std::string_view name, bool windowsSafe) {
  std::string_view trimmed = trimWhiteSpace(name);
  if (unusableName(trimmed)) return std::string(kFallbackFileName);
  std::string out(trimmed);
  for (char& c : out) {
    // "a/b:c" becomes "a_b_c", so a name cannot add a path level.
    if (isReservedCharacter(c)) c = '_';
  }
  if (windowsSafe) out = windowsSafeName(out);
  // Checked again because windowsSafeName() may have changed the name since the first test.
  if (unusableName(out)) return std::string(kFallbackFileName);
  return out;
}

std::string sanitizeDirectoryName(std::string_view title, bool windowsSafe) {
  std::string name = sanitizeFileName(title, windowsSafe);
  for (char& c : name) {
    // Every dot goes, leading ones included: ".trip.v2" becomes "_trip_v2".
    if (c == '.') c = '_';
  }
  std::string_view trimmed = trimWhiteSpace(name);
  if (trimmed.empty()) return std::string(kFallbackTitle);
  return std::string(trimmed);
}

std::string normalizedAlbumTitle(std::string_view title) {
  std::string_view trimmed = trimWhiteSpace(title);
  return trimmed.empty() ? std::string(kFallbackTitle) : std::string(trimmed);
}

std::string foldedTitle(std::string_view title) {
  return utf16::toLower(title);
}

std::string uniqueAlbumTitle(const std::vector<std::string>& taken, std::string_view title) {
  const std::string base = normalizedAlbumTitle(title);
  std::unordered_set<std::string> folded;
  folded.reserve(taken.size());
  // Both sides of the comparison are folded, so "trip" clashes with an existing "Trip".
  for (const auto& t : taken) folded.insert(foldedTitle(t));
  if (!folded.contains(foldedTitle(base))) return base;
  // Ends because the taken titles are finite and each n gives a new candidate: with "Trip" and
  // "trip (2)" taken, "Trip" becomes "Trip (3)".
  for (std::size_t n = 2;; ++n) {
    std::string candidate = base + " (" + std::to_string(n) + ")";
    if (!folded.contains(foldedTitle(candidate))) return candidate;
  }
}

bool isCanonicalUuid(std::string_view name) {
  static constexpr std::array<std::size_t, 4> kHyphens = {8, 13, 18, 23};
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 hex digits put the hyphens at these places. Digits may be in
    // either case, and the version digit is not checked.
    const bool hyphenPlace = i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3];
    if (hyphenPlace ? name[i] != '-' : !isHexDigit(name[i])) return false;
  }
  return true;
}

bool isOtherProgramLibraryFolder(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kSuffixes = {
      ".photoslibrary", ".photolibrary", ".aplibrary", ".migratedphotolibrary", ".lrdata", ".lrcat-data",
  };
  std::string lowered;
  for (char c : trimWhiteSpace(name)) lowered.push_back(asciiLower(c));
  // This one must match as a whole name; the others are recognised by their ending, so
  // "Holiday.APLIBRARY" counts too.
  if (lowered == "photo booth library") return true;
  for (auto suffix : kSuffixes) {
    if (lowered.ends_with(suffix)) return true;
  }
  return false;
}

}  // namespace lumarex
