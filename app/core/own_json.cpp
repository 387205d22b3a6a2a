#include "core/own_json.hpp"

namespace lumarex {
namespace {

// Whether no array or object in `text` opens at a depth of `maxDepth` or
// more (0 for the outermost), brackets inside strings not counted. Says
// nothing of whether the text is JSON: the parser decides that.
bool nestsWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // To the closing quote, past escaped characters.
        for (i = text.find_first_of("\"\\", i + 1); i < text.size() && text[i] == '\\';
             i = text.find_first_of("\"\\", i + 2)) {
        }
        if (i >= text.size()) return true;
        break;
      case '[':
      case '{':
        if (depth >= maxDepth) return false;
        ++depth;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> parseOwnJson(std::string_view text, int maxDepth) {
  // The parser takes a NUL byte for the end of the text and would accept
  // what comes before it; JSON we write never holds one outside a string's
  // escapes.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Too deep is refused before anything is built, by a scan much cheaper
  // than the parser's own callback.
  if (!nestsWithin(text, maxDepth)) return std::nullopt;
  try {
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
