/*
 * Looks a key up by binary search, which needs messageKeys sorted by name; lower_bound may stop at
 * a later name, hence the equality check.
 */
#include "l10n/catalogue_index.hpp"

#include <algorithm>

namespace lumarex {

const MessageKey* findMessageKey(std::string_view name) {
  const auto keys = messageKeys();
  const auto it = std::lower_bound(keys.begin(), keys.end(), name,
                                   [](const MessageKey& key, std::string_view n) { return key.name < n; });
  return it != keys.end() && it->name == name ? &*it : nullptr;
}

}  // namespace lumarex
