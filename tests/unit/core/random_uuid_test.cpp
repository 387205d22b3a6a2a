/*
 * Checks the layout of generated UUIDs character by character, and that a thousand of them are all
 * different.
 */
#include "core/random_uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumarex {
namespace {

bool isLowerHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(RandomUuid, IsACanonicalVersion4UuidInLowerCase) {
  const std::string uuid = randomUuid();
  ASSERT_EQ(uuid.size(), 36u) << uuid;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // The hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(uuid[i], '-') << uuid;
    } else {
      EXPECT_TRUE(isLowerHexDigit(uuid[i])) << uuid << " at " << i;
    }
  }
  EXPECT_EQ(uuid[14], '4') << "version: " << uuid;
  // The variant fixes the top two bits of this digit to 10, which leaves 8, 9, a and b.
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << "variant: " << uuid;
}

TEST(RandomUuid, NeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(randomUuid()).second);
}

}  // namespace
}  // namespace lumarex
