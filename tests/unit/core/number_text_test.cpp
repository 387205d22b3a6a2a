/*
 * Checks the text form of doubles in two styles, then the JSON writer that uses the record style.
 * The table gives each value with both expected texts, and finite record texts are also parsed
 * back to the same double. The styles differ for whole numbers (52 against 52.0), negative zero
 * and the plus sign of large exponents.
 */
#include "core/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace lumarex {
namespace {

TEST(NumberText, WritesShortestRoundTripDigitsInBothStyles) {
  struct Case {
    double value;
    const char* script;
    const char* record;
  };
  const std::vector<Case> cases = {
      {52, "52", "52.0"},
      {-0.0, "0", "-0.0"},
      {0.0, "0", "0.0"},
      {0.5, "0.5", "0.5"},
      {-33.8688, "-33.8688", "-33.8688"},
      {0.000001, "0.000001", "0.000001"},
      {1e-7, "1e-7", "1e-7"},
      {-1.5e-7, "-1.5e-7", "-1.5e-7"},
      {123456789012345680000.0, "123456789012345680000", "123456789012345680000.0"},
      {1e21, "1e+21", "1e21"},
      {1.25e22, "1.25e+22", "1.25e22"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "Infinity", "Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberText(c.value, NumberTextStyle::script), c.script) << c.record;
    EXPECT_EQ(numberText(c.value, NumberTextStyle::record), c.record) << c.record;
    // Negative zero compares equal to zero, so this read-back cannot see a lost sign; the text
    // comparison above does.
    if (std::isfinite(c.value)) EXPECT_EQ(std::stod(c.record), c.value) << c.record;
  }
}

TEST(NumberText, RecordJsonKeepsKeyOrderAndWritesRealsInRecordForm) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["z"] = 52.0;
  value["a"] = nlohmann::ordered_json::array({1, 1e-7, "t\"x", nullptr, true});
  value["n"] = std::numeric_limits<double>::quiet_NaN();
  value["o"] = nlohmann::ordered_json::object();
  // The byte FF is not valid UTF-8 and comes out as U+FFFD (EF BF BD), while the tab is escaped
  // and the ü stays as it is.
  value["Z\u00fcrich"] = "a\xff\tb";
  EXPECT_EQ(recordJsonText(value),
            "{\"z\":52.0,\"a\":[1,1e-7,\"t\\\"x\",null,true],\"n\":null,\"o\":{},"
            "\"Z\u00fcrich\":\"a\xEF\xBF\xBD\\tb\"}");
}

}  // namespace
}  // namespace lumarex
