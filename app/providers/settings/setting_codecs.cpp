#include "providers/settings/setting_codecs.hpp"

#include <glib.h>

#include <set>

namespace lumarex::settings {

std::string trimmed(std::string_view text) {
  auto isSpace = [](gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0xFEFF; };
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  while (begin < end && isSpace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !isSpace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

TrimmedText::Value TrimmedText::normalised(const Value& value) const {
  if (!value) return std::nullopt;
  std::string t = trimmed(*value);
  if (t.empty()) return std::nullopt;
  return t;
}

TextSet::Value TextSet::decode(const std::optional<Stored>& stored) const {
  Value out;
  if (!stored) return out;
  std::set<std::string> seen;
  for (const auto& item : *stored)
    if (seen.insert(item).second) out.push_back(item);
  return out;
}

HomeLocationJson::Value HomeLocationJson::decode(const std::optional<std::string>& stored) const {
  if (!stored || stored->empty()) return std::nullopt;
  auto json = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return HomeLocation::fromJson(json);
}

}  // namespace lumarex::settings
