/*
 * Builds and checks the path texts of an export. Folder names pass through sanitiseFolderName,
 * exportTargetPath joins them below a root, and numberedExportPath supplies alternatives when a
 * path is taken. exportPathStaysUnder and isSameExportPath judge finished paths, first as text and
 * then through the disk, because a linked folder can make the text misleading. The functions share
 * no state, and a disk answer holds only for the moment of the call.
 */
#include "services/export/export_naming.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "media/library/media_paths.hpp"

namespace lumarex {
namespace {

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count as
// control characters below 0x20.
bool isForbiddenNameChar(unsigned char c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return c < 0x20;
  }
}

// Changes only A to Z, so the result does not depend on the locale and multi-byte characters pass
// through intact.
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool isReservedDeviceName(std::string_view name) {
  auto lower = asciiLower(name);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  // Matches com1 to com9 and lpt1 to lpt9; com0 and com10 are ordinary names.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

std::string_view lastSegment(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Never empty: /a/b/ gives /a, /a gives "/", and a bare name gives ".", so callers can always pass
// the result on to the disk.
std::string_view folderOf(std::string_view path) {
  auto normal = path;
  while (normal.size() > 1 && normal.back() == '/') normal.remove_suffix(1);
  auto slash = normal.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

std::optional<std::string> realPath(const std::string& path) {
  // Given a null buffer, realpath allocates its answer, which must go back through free; null
  // means that it failed.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Lets a file that is still to be written be compared: its existing folder is resolved and the
// last segment is put back unchanged.
std::optional<std::string> realPathOrFolder(std::string_view path) {
  if (auto real = realPath(std::string(path))) return real;
  if (auto folder = realPath(std::string(folderOf(path)))) {
    auto segment = lastSegment(path);
    return *folder + (folder->ends_with('/') ? "" : "/") + std::string(segment);
  }
  return std::nullopt;
}

}  // namespace

// Replaces forbidden characters before trimming, so a separator inside a name cannot split it into
// two folders. "Trip: 1. " becomes "Trip_ 1", and ".." becomes empty, which callers must handle.
std::string sanitiseFolderName(std::string_view name) {
  std::string text(name);
  for (auto& c : text) {
    if (isForbiddenNameChar(static_cast<unsigned char>(c))) c = '_';
  }
  std::string_view view = text;
  view = trimWhiteSpace(view, WhiteSpace::unicode);
  while (!view.empty() && (view.back() == '.' || view.back() == ' ')) view.remove_suffix(1);
  if (view.empty()) return {};
  // Tested after the trimming, so that "con." is caught too and becomes "_con".
  if (isReservedDeviceName(view)) return "_" + std::string(view);
  return std::string(view);
}

std::string numberedExportPath(std::string_view path, int n) {
  auto cut = path.find_last_of("/\\");
  std::string_view folder = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  auto dot = name.rfind('.');
  std::string_view stem = name, extension;
  // A leading dot belongs to the stem: ".cover" gives ".cover (2)", while "a.tar.gz" gives "a.tar
  // (2).gz".
  if (dot != std::string_view::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  std::string result;
  result.append(folder).append(stem).append(" (").append(std::to_string(n)).append(")").append(extension);
  return result;
}

std::vector<std::string> exportSubfolders(std::string_view relativePath) {
  std::vector<std::string> segments;
  if (relativePath.empty()) return {};
  if (relativePath.front() == '/') segments.emplace_back("/");
  std::string_view rest = relativePath;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (!segment.empty()) segments.emplace_back(segment);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  std::vector<std::string> folders;
  if (segments.size() < 2) return folders;
  // The last segment is the file name. For "2021/trip/a.jpg" this leaves "2021" and "trip"; a lone
  // file name has already returned with no folders.
  segments.pop_back();
  for (auto& segment : segments) {
    if (segment.empty() || segment == "." || segment == ".." || segment == "/") continue;
    folders.push_back(std::move(segment));
  }
  return folders;
}

std::string exportTargetPath(std::string_view albumFolderName, std::string_view root, std::string_view fileName,
                             const std::vector<std::string>& subfolders) {
  std::string result(root);
  // A root of "/" becomes empty here, and the "/" put before each part restores it.
  if (result.ends_with('/')) result.pop_back();
  auto add = [&](std::string_view folder) {
    auto clean = sanitiseFolderName(folder);
    if (!clean.empty()) result.append("/").append(clean);
  };
  add(albumFolderName);
  for (const auto& folder : subfolders) add(folder);
  // The file name goes in unsanitised, so a caller must check it with isPlainExportFileName before
  // writing.
  result.append("/").append(fileName);
  return result;
}

std::string exportExtension(std::string_view path) {
  auto segment = lastSegment(path);
  auto dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(segment.substr(dot));
}

std::string exportSavePath(std::string_view chosenPath, std::string_view sourceFileName) {
  // "photo" with source "IMG_1.jpg" gives "photo.jpg"; "my.trip" counts as having an extension and
  // stays as it is.
  if (!exportExtension(chosenPath).empty()) return std::string(chosenPath);
  return std::string(chosenPath) + exportExtension(sourceFileName);
}

std::string exportProposedName(std::string_view fileName) {
  auto name = sanitiseFolderName(fileName);
  return name.empty() ? "export" : name;
}

bool isPlainExportFileName(std::string_view fileName) {
  // The explicit length 2 keeps the NUL in the searched set; a view made from the bare literal
  // would end before it.
  return !fileName.empty() && fileName != "." && fileName != ".." &&
         fileName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool exportPathStaysUnder(std::string_view root, std::string_view target) {
  auto within = [](const std::string& folder, const std::string& path) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // The separator must follow the folder, so /out2/a is not within /out, and a folder is not
    // within itself.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
  };
  const std::string lexicalRoot = normalizePath(root);
  const std::string lexicalTarget = normalizePath(target);
  if (!within(lexicalRoot, lexicalTarget)) return false;
  // Where a folder really is: its deepest part that exists, links resolved,
  // and the missing rest as it will be made.
  auto resolved = [](const std::string& path) -> std::optional<std::string> {
    std::string existing = path;
    std::string rest;
    for (;;) {
      struct stat info {};
      // Uses lstat so that a dangling link counts as existing. The realPath call below then fails
      // on it and the target is refused, instead of the link passing for a folder yet to be made.
      if (::lstat(existing.c_str(), &info) == 0) break;
      if (errno != ENOENT || existing == "/" || existing == ".") return std::nullopt;
      // Moves one missing segment to the rest per round. With only /out present, /out/a/b leaves
      // /out as the existing part and "/a/b" as the rest.
      rest = "/" + std::string(lastSegment(existing)) + rest;
      existing = std::string(folderOf(existing));
    }
    auto real = realPath(existing);
    if (!real) return std::nullopt;
    return normalizePath(*real + rest);
  };
  auto realRoot = resolved(lexicalRoot);
  auto realFolder = resolved(std::string(folderOf(lexicalTarget)));
  if (!realRoot || !realFolder) return false;
  // Compares the folder of the target, so equality is allowed: it means a file placed directly in
  // the root.
  return *realFolder == *realRoot || within(*realRoot, *realFolder);
}

bool isSameExportPath(std::string_view a, std::string_view b) {
  // Equal texts settle the answer without the disk, even when neither path resolves.
  if (normalizePath(a) == normalizePath(b)) return true;
  auto realA = realPathOrFolder(a);
  auto realB = realPathOrFolder(b);
  if (!realA || !realB) return false;
  return normalizePath(*realA) == normalizePath(*realB);
}

}  // namespace lumarex
