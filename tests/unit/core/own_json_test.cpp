/*
 * Checks that the JSON parser accepts nesting up to a limit and answers deeper, broken or trailing
 * input with an empty result. Small builders make texts of an exact depth, and a table pairs each
 * text with whether it parses.
 */
#include "core/own_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumarex {
namespace {

std::string arrays(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// Two levels give {"k":{"k":1}}; the number inside adds no level.
std::string objects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"k\":";
  text += "1";
  text += std::string(levels, '}');
  return text;
}

TEST(OwnJsonTest, NestingUpToTheLimitParsesAndDeeperIsRefused) {
  // An outer object uses up one level, so the array inside it may have one less than the limit.
  // The text with a NUL is built with its length, 10, or it would end after the braces.
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {arrays(kOwnJsonMaxDepth), true},
      {arrays(kOwnJsonMaxDepth + 1), false},
      {objects(kOwnJsonMaxDepth), true},
      {objects(kOwnJsonMaxDepth + 1), false},
      {"{\"a\": " + arrays(kOwnJsonMaxDepth - 1) + "}", true},
      {"{\"a\": " + arrays(kOwnJsonMaxDepth) + "}", false},
      // Deep enough to end the process on its stack if anything recursed.
      {arrays(1000000), false},
      {std::string(1000000, '['), false},
      {"3", true},
      {"", false},
      {"{\"a\": 1", false},
      {"{\"a\": \"\xff\"}", false},
      {std::string("{}\0garbage", 10), false},
      // Brackets inside texts, escaped quotes and backslashes among them,
      // nest nothing.
      {"[\"" + std::string(200, '[') + "\"]", true},
      {"[\"\\\"[[[\", \"\\\\\", " + arrays(kOwnJsonMaxDepth - 1) + "]", true},
      {"[\"\\\\\", " + arrays(kOwnJsonMaxDepth) + "]", false},
      {"[\"open", false},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters so that a failure does not print a million brackets.
    EXPECT_EQ(parseOwnJson(c.text).has_value(), c.parses) << c.text.substr(0, 80);
  }
  EXPECT_EQ(parseOwnJson("{\"a\": [1, {\"b\": null}]}"), nlohmann::json::parse("{\"a\": [1, {\"b\": null}]}"));
  EXPECT_FALSE(parseOwnJson(arrays(3), 2).has_value());
  EXPECT_TRUE(parseOwnJson(arrays(2), 2).has_value());
}

}  // namespace
}  // namespace lumarex
