#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// The name-based UUID (version 5, SHA-1) of `name` in `namespaceId` (a
// canonical UUID text), lower-case canonical form.
std::string nameBasedUuid(std::string_view namespaceId, std::string_view name);

// The client media id of a file without a sync record: the same album and
// path relative to its folder give the same id on every device.
std::string derivedSyncMediaId(std::string_view albumId, std::string_view relativePath);

// The id used when the derived one is taken: the content's SHA-256 (lower-
// case hex) joins the name. None without a content hash.
std::optional<std::string> fallbackSyncMediaId(std::string_view albumId, std::string_view relativePath,
                                               std::string_view contentSha256);

}  // namespace lumarex
