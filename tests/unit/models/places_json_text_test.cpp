/*
 * Checks how numbers and strings become JSON text, by comparing each result with the exact
 * characters expected.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gazetteer/json_text.hpp"

namespace lumarex::places {
namespace {

TEST(PlacesJsonText, WritesNumbersAsAScriptEngineDoes) {
  // The edges matter most: negative zero loses its sign, 0.000001 is still written out while 1e-7
  // takes an exponent, and the exponent form returns at 1e21.
  const std::vector<std::pair<double, std::string>> cases = {
      {48, "48"},
      {0.5, "0.5"},
      {-33.8688, "-33.8688"},
      {-0.0, "0"},
      {0.0, "0"},
      {259384, "259384"},
      {4294967295.0, "4294967295"},
      {0.001, "0.001"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.25e22, "1.25e+22"},
      {179.999999, "179.999999"},
      {5.746, "5.746"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text) << text;
}

TEST(PlacesJsonText, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(stringText("Constanța \"old\" \\ \n"), R"("Constanța \"old\" \\ \u000a")");
  // The length is given because the text contains a zero byte, which would otherwise end it. With
  // the second argument true, 0x7f and 0xff are escaped as well.
  EXPECT_EQ(stringText(std::string("L\0\x7f\xff", 4), true), R"("L\u0000\u007f\u00ff")");
  EXPECT_EQ(stringText("\x7f"), "\"\x7f\"");
}

}  // namespace
}  // namespace lumarex::places
