// The account screen's rules that need no display: the avatar's initials
// and the storage panel's level.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "screen_logic/account/account_initials.hpp"
#include "screen_logic/account/account_storage_use.hpp"

namespace lumarex {
namespace {

struct InitialsCase {
  const char* label;
  std::string name;
  std::string initials;
};

void PrintTo(const InitialsCase& c, std::ostream* os) {
  *os << c.label;
}

class AccountInitials : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(AccountInitials, TakeWholeCharactersOfTheFirstAndLastWord) {
  const std::string initials = accountInitials(GetParam().name);
  EXPECT_EQ(initials, GetParam().initials);
  EXPECT_TRUE(g_utf8_validate(initials.data(), static_cast<gssize>(initials.size()), nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccountInitials,
    ::testing::Values(InitialsCase{"one_word", "anna", "AN"}, InitialsCase{"one_letter", "a", "A"},
                      InitialsCase{"three_words", "Ann Marie Lee", "AL"},
                      InitialsCase{"runs_of_spaces", "   jo \t  smith  ", "JS"}, InitialsCase{"only_spaces", "   ", ""},
                      InitialsCase{"empty", "", ""},
                      // Outside ASCII, the Unicode upper case of any locale.
                      InitialsCase{"accented_word", "  émile  ", "ÉM"}, InitialsCase{"sharp_s", "ßa", "SSA"},
                      InitialsCase{"no_break_space", "ada\u00A0lovelace", "AL"},
                      // An emoji outside the basic plane: two UTF-16 units, one character.
                      InitialsCase{"emoji_word", "\U0001F600x", "\U0001F600X"},
                      InitialsCase{"emoji_words", "\U0001F600 \U0001F680", "\U0001F600\U0001F680"},
                      // A family emoji joined by zero-width joiners stays one character.
                      InitialsCase{"joined_emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467 Doe",
                                   "\U0001F468\u200D\U0001F469\u200D\U0001F467D"},
                      // e and a combining acute accent: the mark goes with its letter.
                      InitialsCase{"combining_mark", "e\u0301lise", "E\u0301L"},
                      InitialsCase{"combining_mark_words", "e\u0301 o\u0308", "E\u0301O\u0308"},
                      // A bad byte becomes the replacement character, never half a sequence.
                      InitialsCase{"bad_utf8", std::string("\xC3") + "x", "\uFFFDX"}),
    [](const ::testing::TestParamInfo<InitialsCase>& info) { return std::string(info.param.label); });

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

TEST(AccountStorageUse, NoQuotaShowsNothing) {
  EXPECT_FALSE(accountStorageUse(0, 0));
  EXPECT_FALSE(accountStorageUse(0, 5 * kGiB));
  EXPECT_FALSE(accountStorageUse(-3, 1));
}

TEST(AccountStorageUse, Levels) {
  struct Case {
    std::int64_t quotaGb;
    std::int64_t used;
    double fraction;
    AccountStorageLevel level;
  };
  const Case cases[] = {
      {10, 0, 0.0, AccountStorageLevel::normal},
      {10, -5, 0.0, AccountStorageLevel::normal},
      {10, 9 * kGiB - 1, (9.0 * kGiB - 1) / (10.0 * kGiB), AccountStorageLevel::normal},
      // Exactly 90 %, also for a quota whose tenth is not a whole byte count.
      {10, 9 * kGiB, 0.9, AccountStorageLevel::nearlyFull},
      {1, kGiB - kGiB / 10, (kGiB - kGiB / 10) / double(kGiB), AccountStorageLevel::nearlyFull},
      {1, kGiB - kGiB / 10 - 1, (kGiB - kGiB / 10 - 1) / double(kGiB), AccountStorageLevel::normal},
      {10, 10 * kGiB, 1.0, AccountStorageLevel::full},
      {10, 25 * kGiB, 1.0, AccountStorageLevel::full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.quotaGb) + " GiB, " + std::to_string(c.used) + " bytes");
    const auto use = accountStorageUse(c.quotaGb, c.used);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->quotaBytes, c.quotaGb * kGiB);
    EXPECT_DOUBLE_EQ(use->fraction, c.fraction);
    EXPECT_EQ(use->level, c.level);
  }
  EXPECT_EQ(accountStorageUse(10, 9 * kGiB)->remainingBytes(), kGiB);
  EXPECT_EQ(accountStorageUse(10, 25 * kGiB)->remainingBytes(), 0);
}

TEST(AccountStorageUse, HugeQuotaDoesNotOverflow) {
  const auto use = accountStorageUse(std::numeric_limits<std::int64_t>::max(), kGiB);
  ASSERT_TRUE(use);
  EXPECT_EQ(use->quotaBytes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(use->level, AccountStorageLevel::normal);
  EXPECT_GT(use->fraction, 0.0);
}

}  // namespace
}  // namespace lumarex
