/*
 * Turns an ordered JSON tree into compact text by recursion, appending to a single string.
 * Objects, arrays, floats and strings are handled here, so that numberText and the plain-ASCII
 * shortcut apply at every depth; the remaining kinds, such as integers, booleans and null, go to
 * the library's dump.
 */
#include "core/json_text.hpp"

#include <algorithm>
#include <cmath>

#include "core/number_text.hpp"

namespace lumarex {

// Plain ASCII without quotes, backslashes or controls, the common case,
// goes out as it is; anything else through nlohmann's writer.
void appendRecordJsonString(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as negative.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // The library's default handler throws on invalid UTF-8; this one substitutes a replacement
  // character.
  out += nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

void append(std::string& out, const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendRecordJsonString(out, key);
        out += ':';
        append(out, member);
      }
      out += '}';
      return;
    }
    case nlohmann::ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        // The comma precedes every element but the first: 52.0 and 3 become [52.0,3], and an empty
        // array stays [].
        if (!first) out += ',';
        first = false;
        append(out, element);
      }
      out += ']';
      return;
    }
    case nlohmann::ordered_json::value_t::number_float: {
      const double real = value.get<double>();
      // JSON has no notation for infinity or NaN, so these never reach numberText.
      out += std::isfinite(real) ? numberText(real, NumberTextStyle::record) : "null";
      return;
    }
    case nlohmann::ordered_json::value_t::string:
      appendRecordJsonString(out, value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string recordJsonText(const nlohmann::ordered_json& value) {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace lumarex
