#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "models/display_enumerations.hpp"

namespace lumarex {

// Who owns an album's folder: the library (`managed`; its folder may be left
// empty in the record and is then the album id below the managed root), or
// the user (`linked`: a folder that already exists on disk).
enum class AlbumStorageType { managed, linked };

// Stored by name, compared exactly; anything else reads as `managed`.
template <>
struct EnumStorage<AlbumStorageType> : EnumStorageTable<AlbumStorageType, 2> {
  static constexpr std::array<std::string_view, size> names{"managed", "linked"};
  static constexpr AlbumStorageType fallback = AlbumStorageType::managed;
  static constexpr std::string_view storageName(AlbumStorageType v) { return names[static_cast<std::size_t>(v)]; }
  static constexpr AlbumStorageType fromStorage(std::optional<std::string_view> text) {
    return text && *text == "linked" ? AlbumStorageType::linked : AlbumStorageType::managed;
  }
};
using AlbumStorageTypeStorage = EnumStorage<AlbumStorageType>;

// "AlbumStorageType.managed" or "AlbumStorageType.linked", for diagnostics.
inline std::string toString(AlbumStorageType type) {
  return std::string("AlbumStorageType.") + std::string(AlbumStorageTypeStorage::storageName(type));
}

}  // namespace lumarex
