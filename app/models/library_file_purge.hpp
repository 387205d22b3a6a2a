#pragma once

#include <string>

namespace lumarex {

// What a purge of the local library deletes on disk: nothing, the folders
// in the private root, or every folder the library made.
enum class LibraryFilePurge { none, privateFolders, owned };

// "LibraryFilePurge.none", "LibraryFilePurge.private", "LibraryFilePurge.owned".
inline std::string toString(LibraryFilePurge purge) {
  switch (purge) {
    case LibraryFilePurge::none:
      return "LibraryFilePurge.none";
    case LibraryFilePurge::privateFolders:
      return "LibraryFilePurge.private";
    case LibraryFilePurge::owned:
      return "LibraryFilePurge.owned";
  }
  return "LibraryFilePurge.none";
}

}  // namespace lumarex
