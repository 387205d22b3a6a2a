#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// This account's role in a shared album.
enum class AlbumShareRole { owner, collaborator, viewer };

// Stored by name; unlike the settings' enumerations an unknown name reads as
// no role at all.
struct AlbumShareRoleStorage {
  static constexpr std::array<std::string_view, 3> names{"owner", "collaborator", "viewer"};
  static constexpr std::string_view storageName(AlbumShareRole v) { return names[static_cast<std::size_t>(v)]; }
  static constexpr std::optional<AlbumShareRole> fromStorage(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == *text) return static_cast<AlbumShareRole>(i);
    return std::nullopt;
  }
};

// "AlbumShareRole.owner" and so on, for diagnostics.
inline std::string toString(AlbumShareRole role) {
  return std::string("AlbumShareRole.") + std::string(AlbumShareRoleStorage::storageName(role));
}

}  // namespace lumarex
