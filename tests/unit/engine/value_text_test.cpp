/*
 * Checks the text form of values in both directions: parseValue reads it and formatValue writes
 * it. The text keeps apart kinds that hold equal numbers, since 2 is an integer and 2.0 a double.
 * Input that does not parse raises ValueTextError.
 */
#include "engine/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lumarex::engine {
namespace {

TEST(ValueTextTest, ReadsEachKind) {
  EXPECT_EQ(parseValue(" null "), Value());
  EXPECT_EQ(parseValue("-12"), Value(-12));
  EXPECT_EQ(parseValue("3.0"), Value(3.0));
  EXPECT_EQ(parseValue("1E3"), Value(1000.0));
  EXPECT_EQ(parseValue("\"a\\tb\\ud83d\\ude00\""), Value("a\tb\xF0\x9F\x98\x80"));
  EXPECT_EQ(parseValue("u8[ 1 ,2 ]"), Value(std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(parseValue("f32[]"), Value(std::vector<float>{}));
  EXPECT_EQ(parseValue("[[], {1: [null]}]"),
            Value::list({Value(ValueList{}), Value::map({{1, Value::list({Value()})}})}));
  EXPECT_TRUE(std::isnan(parseValue("nan").as<double>()));
}

TEST(ValueTextTest, IntegersAndDoublesStayApart) {
  EXPECT_EQ(formatValue(Value(2.0)), "2.0");
  EXPECT_EQ(formatValue(Value(2)), "2");
  EXPECT_EQ(formatValue(Value(0.1)), "0.1");
  EXPECT_EQ(formatValue(parseValue("f64[1, 2.5]")), "f64[1.0, 2.5]");
  // The digits are the shortest that give back the float; widened to double it would print as
  // 0.10000000149011612.
  EXPECT_EQ(formatValue(Value(std::vector<float>{0.1f})), "f32[0.1]");
}

TEST(ValueTextTest, WritesControlCharactersAsEscapes) {
  EXPECT_EQ(formatValue(Value(std::string("a\x01\"\\\n", 5))), "\"a\\u0001\\\"\\\\\\n\"");
  EXPECT_EQ(parseValue(formatValue(Value(std::string("a\x01\"\\\n", 5)))), Value(std::string("a\x01\"\\\n", 5)));
}

TEST(ValueTextTest, ErrorsNameTheOffset) {
  try {
    parseValue("[1, ?]");
    FAIL();
  } catch (const ValueTextError& e) {
    // Offsets count from 0: the bracket, 1, comma and space take 0 to 3, so ? is at 4.
    EXPECT_NE(std::string(e.what()).find("offset 4"), std::string::npos) << e.what();
  }
  for (const char* bad : {"", "[", "{1}", "{1: }", "\"abc", "tru", "1.2.3", "u8[-1]", "i64[1.5]", "-"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseValue(bad), ValueTextError);
  }
}

}  // namespace
}  // namespace lumarex::engine
