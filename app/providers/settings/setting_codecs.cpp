/*
 * Turns stored text and lists into the values held in memory, reading absent, blank or malformed
 * input as an empty value.
 */
#include "providers/settings/setting_codecs.hpp"

#include <set>

#include "core/trim_white_space.hpp"

namespace lumarex::settings {

TrimmedText::Value TrimmedText::normalised(const Value& value) const {
  if (!value) return std::nullopt;
  std::string t(trimWhiteSpace(*value, WhiteSpace::unicode));
  if (t.empty()) return std::nullopt;
  return t;
}

TextSet::Value TextSet::decode(const std::optional<Stored>& stored) const {
  Value out;
  if (!stored) return out;
  // `seen` only detects repeats; the order comes from `out`, so b, a, b reads as b, a.
  std::set<std::string> seen;
  for (const auto& item : *stored)
    if (seen.insert(item).second) out.push_back(item);
  return out;
}

HomeLocationJson::Value HomeLocationJson::decode(const std::optional<std::string>& stored) const {
  if (!stored || stored->empty()) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  auto json = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return HomeLocation::fromJson(json);
}

}  // namespace lumarex::settings
