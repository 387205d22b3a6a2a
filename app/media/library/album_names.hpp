#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rules by which album titles and folder and file names are made from
// user or service text. Every answer is a single path segment: it never
// holds "/" and never names the folder itself or its parent.
namespace lumarex {

// The name a file gets from `name`: trimmed, with each of \ / : * ? " < > |
// replaced by "_". "", "." and ".." and a name holding a NUL byte become
// "asset", so a name from outside can never climb out of the folder it is
// joined to. With `windowsSafe`, the result also passes windowsSafeName
// ("asset" when that leaves nothing).
std::string sanitizeFileName(std::string_view name, bool windowsSafe = false);

// A folder name for an album titled `title`: sanitizeFileName, every "."
// replaced by "_", trimmed; "Album" when nothing is left.
std::string sanitizeDirectoryName(std::string_view title, bool windowsSafe = false);

// The trimmed title; "Album" when empty.
std::string normalizedAlbumTitle(std::string_view title);

// normalizedAlbumTitle(title) when no title of `taken` equals it ignoring
// case; otherwise the first of it followed by " (2)", " (3)", … that none
// equals ignoring case.
std::string uniqueAlbumTitle(const std::vector<std::string>& taken, std::string_view title);

// Full Unicode lower case, as titles and folder names are compared.
std::string foldedTitle(std::string_view title);

// A name of the form 8-4-4-4-12 hexadecimal digits, any case: the folder of
// an album that came from the service.
bool isCanonicalUuid(std::string_view name);

// Package folders in which other photo programs keep their libraries and
// catalogues, told by their suffix in any case; the discovery of albums
// never enters them.
bool isOtherProgramLibraryFolder(std::string_view name);

}  // namespace lumarex
