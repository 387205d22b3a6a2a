#include "core/own_json.hpp"

namespace lumarex {
namespace {

struct TooDeep {};

}  // namespace

std::optional<nlohmann::json> parseOwnJson(std::string_view text, int maxDepth) {
  // The parser takes a NUL byte for the end of the text and would accept
  // what comes before it; JSON we write never holds one outside a string's
  // escapes.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The parser reports the depth at which each array or object starts (0 for
  // the outermost); stopping there keeps the deep part from being built.
  auto guard = [maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= maxDepth) throw TooDeep{};
    return true;
  };
  try {
    auto parsed = nlohmann::json::parse(text, guard, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
