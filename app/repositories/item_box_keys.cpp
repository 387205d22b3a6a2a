/*
 * Maps item ids of any length to box keys and back. An id within the key limit is its own key
 * beside the bare value; a longer one gets a SHA-256 key, and its value is wrapped in a map with
 * the full id, because a digest cannot be turned back. keyFor and storedValue make the same length
 * test, so an entry must be written with both for readEntry to understand it.
 */
#include "repositories/item_box_keys.hpp"

#include <glib.h>

#include <memory>

#include "storage/box_store/box_codec.hpp"

namespace lumarex::item_box_keys {
namespace {

// An item id always holds "::", so no plain key can take this form.
constexpr std::string_view kDigestPrefix = "item-sha256:";

std::string digestKey(const std::string& itemId) {
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(itemId.data()), itemId.size()),
      &g_free);
  // 12 prefix bytes and 64 hex digits make a key of 76 bytes, whatever the id's length.
  return std::string(kDigestPrefix) + hex.get();
}

bool fitsAKey(const std::string& itemId) {
  return itemId.size() <= boxcodec::kMaxTextKeyBytes;
}

const BoxValue* member(const BoxMap& map, std::string_view name) {
  for (const auto& [key, value] : map.entries) {
    if (const auto* text = key.getIf<std::string>(); text && *text == name) return &value;
  }
  return nullptr;
}

}  // namespace

BoxKey keyFor(const std::string& itemId) {
  return BoxKey(fitsAKey(itemId) ? itemId : digestKey(itemId));
}

BoxValue storedValue(const std::string& itemId, BoxValue value) {
  if (fitsAKey(itemId)) return value;
  BoxMap wrapped;
  wrapped.entries.emplace_back(BoxValue(std::string("id")), BoxValue(itemId));
  wrapped.entries.emplace_back(BoxValue(std::string("value")), std::move(value));
  return BoxValue(std::move(wrapped));
}

std::optional<std::pair<std::string, BoxValue>> readEntry(const BoxKey& key, const BoxValue& stored) {
  const auto* text = std::get_if<std::string>(&key);
  if (!text) return std::nullopt;
  if (!text->starts_with(kDigestPrefix)) return std::pair(*text, stored);
  const auto* map = stored.getIf<BoxMap>();
  if (!map) return std::nullopt;
  const BoxValue* id = member(*map, "id");
  const BoxValue* value = member(*map, "value");
  const auto* idText = id ? id->getIf<std::string>() : nullptr;
  // The wrapped id has to be one too long for a plain key, and hashing it has to give this very
  // key.
  if (!idText || !value || fitsAKey(*idText) || digestKey(*idText) != *text) return std::nullopt;
  return std::pair(*idText, *value);
}

std::optional<BoxValue> valueFor(const std::string& itemId, const BoxKey& key, const BoxValue* stored) {
  if (!stored) return std::nullopt;
  auto entry = readEntry(key, *stored);
  // An entry that reads well but names another id counts as none.
  if (!entry || entry->first != itemId) return std::nullopt;
  return std::move(entry->second);
}

}  // namespace lumarex::item_box_keys
