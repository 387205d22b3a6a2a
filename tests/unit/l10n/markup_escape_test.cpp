#include "l10n/markup_escape.hpp"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <optional>
#include <string>

#include "l10n/app_localizations.hpp"

namespace lumarex {
namespace {

// What Pango reads back from the markup: its plain text, or nullopt when the
// markup does not parse.
std::optional<std::string> pangoText(const std::string& markup) {
  char* text = nullptr;
  GError* error = nullptr;
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string out(text);
  g_free(text);
  return out;
}

TEST(EscapeMarkup, PangoReadsBackTheSameText) {
  const std::string cases[] = {
      "plain",
      "<b>bold</b>",
      "Tom & Jerry's \"album\"",
      "<span foreground='red'>x</span>",
      "&amp; already escaped",
      "emoji \xF0\x9F\x93\xB7 and ă ș ț",
      "",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(pangoText("<i>" + escapeMarkup(text) + "</i>"), text) << text;
  }
}

TEST(EscapeMarkup, UnescapedUserTextWouldBreakTheMarkup) {
  // The reason the helper exists: a title with markup characters in it.
  EXPECT_FALSE(pangoText("<b>" + std::string("a < b & c") + "</b>").has_value());
  EXPECT_TRUE(pangoText("<b>" + escapeMarkup("a < b & c") + "</b>").has_value());
}

TEST(EscapeMarkup, InvalidUtf8IsReplacedNotPassedOn) {
  const std::string escaped = escapeMarkup(std::string("a\xFF<b", 4));
  EXPECT_EQ(pangoText(escaped), "a\xEF\xBF\xBD<b");
}

TEST(EscapeMarkup, ACatalogueTextWithAUserArgumentStaysPlain) {
  const std::string title = "<i>Summer</i> & friends";
  const std::string text = lookupAppLocalizations("en").albumDeletedMessage(title);
  EXPECT_EQ(pangoText("<b>" + escapeMarkup(text) + "</b>"), "Deleted " + title + ".");
}

}  // namespace
}  // namespace lumarex
