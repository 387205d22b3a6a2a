#pragma once

#include <string>
#include <string_view>

// Pure helpers on "/"-separated paths that the library, the thumbnail cache
// and sync share. None of them touches the disk except to learn the current
// folder for a relative path, and none throws for odd input: empty texts,
// separators only, "..", bytes that are not UTF-8.
namespace lumarex {

// Collapses ".", "..", repeated and trailing separators. An empty or
// all-"." relative path gives "."; ".." above the root of an absolute path
// is dropped ("/.." gives "/"), above a relative path kept ("../a").
std::string normalizePath(std::string_view path);

// The path made absolute against the process's current folder, normalised.
// When the current folder cannot be learned, "/" stands in for it.
std::string absolutePath(std::string_view path);

// True when the file lies in a hidden place below `root` (the album folder):
// some segment of its path relative to the root, its own name included,
// begins with a dot. The root's own name does not count, and neither do the
// ".." steps of a file outside the root.
bool isHiddenMediaPath(std::string_view path, std::string_view root);

// A file or folder name that Windows file systems accept: reserved
// characters and control characters become "_", surrounding white space and
// trailing dots and spaces go, and a reserved device name ("con", "lpt3",
// also before an extension) gets "_" in front. May be empty; the caller
// decides what an empty name means.
std::string windowsSafeName(std::string_view name);

// True when `path` lies strictly below `folder`, both normalised ("/a/b"
// below "/a", never "/ab" below "/a", and no folder below itself).
bool isStrictlyInside(std::string_view folder, std::string_view path);

// The normalised path with the other spellings of the primary shared
// storage root ("/sdcard", "/storage/self/primary", "/mnt/sdcard") folded
// onto "/storage/emulated/0". Callers fold both sides before comparing
// folders.
std::string foldAndroidStorageSpelling(std::string_view path);

}  // namespace lumarex
