/*
 * Works on paths as text: a path is cut into segments, the segments are filtered or compared, and
 * the result is joined again. Normalising is the base of most helpers here, and making a path
 * absolute puts the current folder in front of it first. Since ".." is resolved without looking at
 * the disk, a segment that is a symbolic link is dropped like an ordinary folder. isStrictlyInside
 * does not normalise its arguments, so callers must do that first.
 */
#include "media/library/media_paths.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "core/trim_white_space.hpp"

namespace lumarex {

namespace {

// The segments are views into `path`, whose text must outlive them. Empty ones are left out, so
// "//a//b/" gives "a" and "b".
std::vector<std::string_view> segmentsOf(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    auto next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) out.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return out;
}

std::string currentFolder() {
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    // ERANGE means the buffer was too small and is worth another try at double the size; other
    // errors, or a buffer already beyond 1 MiB, end the search.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

bool isReservedDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 22> kReserved{
      "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  if (stem.size() < 3 || stem.size() > 4) return false;
  std::string lower(stem);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view name : kReserved) {
    if (name == lower) return true;
  }
  return false;
}

}  // namespace

std::string normalizePath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view segment : segmentsOf(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A ".." removes the real segment before it but never another "..". "a/../../b" keeps "a",
      // drops it, keeps the second ".." and ends as "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return normalizePath(path);
  std::string joined = currentFolder();
  joined += '/';
  joined += path;
  return normalizePath(joined);
}

bool isHiddenMediaPath(std::string_view path, std::string_view root) {
  // Both absolute paths are held in named strings because the segment lists below only point into
  // them.
  const std::string file = absolutePath(path);
  const std::string folder = absolutePath(root);
  const auto fileSegments = segmentsOf(file);
  const auto rootSegments = segmentsOf(folder);
  std::size_t common = 0;
  while (common < fileSegments.size() && common < rootSegments.size() && fileSegments[common] == rootSegments[common]) {
    ++common;
  }
  // What lies above the common folder becomes ".." steps, which never count.
  for (std::size_t i = common; i < fileSegments.size(); ++i) {
    // Normalising has removed every "." and ".." and no segment is empty, so a leading dot here
    // belongs to a real name. For the root "/p/.lib" and the file "/p/.lib/x/.t/1.jpg", the first
    // two segments are shared and ".t" makes the file hidden.
    if (fileSegments[i].front() == '.') return true;
  }
  return false;
}

std::string windowsSafeName(std::string_view name) {
  std::string replaced(name);
  for (char& c : replaced) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
        c == '*') {
      c = '_';
    }
  }
  // Trimming comes after the replacement, so a tab or line break at either end has already become
  // "_" and stays.
  std::string_view trimmed = trimWhiteSpace(replaced, WhiteSpace::unicode);
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return {};
  // The stem ends at the first dot, not the last: "con.tar.gz" has the stem "con" and becomes
  // "_con.tar.gz". Trimming it also catches "con .txt".
  std::string_view stem = trimWhiteSpace(trimmed.substr(0, trimmed.find('.')), WhiteSpace::unicode);
  if (isReservedDeviceName(stem)) return "_" + std::string(trimmed);
  return std::string(trimmed);
}

std::string foldAndroidStorageSpelling(std::string_view path) {
  static constexpr std::string_view kPrimary = "/storage/emulated/0";
  static constexpr std::array<std::string_view, 3> kSpellings{"/sdcard", "/storage/self/primary", "/mnt/sdcard"};
  std::string normalized = normalizePath(path);
  for (std::string_view spelling : kSpellings) {
    if (normalized == spelling) return std::string(kPrimary);
    // The slash after the spelling is required so that "/sdcard2/x" is left alone, while
    // "/sdcard/DCIM" becomes "/storage/emulated/0/DCIM".
    if (normalized.size() > spelling.size() && normalized.starts_with(spelling) && normalized[spelling.size()] == '/') {
      return std::string(kPrimary) + normalized.substr(spelling.size());
    }
  }
  return normalized;
}

bool isStrictlyInside(std::string_view folder, std::string_view path) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  // The length test comes first, so the index is within the path and at least one character
  // follows the slash.
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace lumarex
