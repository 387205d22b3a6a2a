// The service's TOTP and proof-of-work checks against outside references, so
// that a failing client test is never the peer's own mistake.
#include <gtest/gtest.h>

#include "service/service_crypto.hpp"
#include "service/service_state.hpp"

namespace lumarex::test_service {
namespace {

struct TotpVector {
  std::int64_t unixSeconds;
  const char* code;
};

void PrintTo(const TotpVector& vector, std::ostream* out) {
  *out << vector.unixSeconds;
}

class TotpVectors : public ::testing::TestWithParam<TotpVector> {};

// RFC 6238 Appendix B, the SHA-1 rows (their eight digits cut to the last six).
INSTANTIATE_TEST_SUITE_P(Rfc6238, TotpVectors,
                         ::testing::Values(TotpVector{59, "287082"}, TotpVector{1111111109, "081804"},
                                           TotpVector{1111111111, "050471"}, TotpVector{1234567890, "005924"},
                                           TotpVector{2000000000, "279037"}, TotpVector{20000000000, "353130"}));

TEST_P(TotpVectors, MatchesThePublishedCode) {
  const std::string key = "12345678901234567890";
  EXPECT_EQ(totpAt(key, GetParam().unixSeconds), GetParam().code);
  EXPECT_TRUE(totpMatches(key, GetParam().unixSeconds + 30, GetParam().code)) << "one step of drift is allowed";
  EXPECT_FALSE(totpMatches(key, GetParam().unixSeconds + 60, GetParam().code)) << "two steps are not";
}

TEST(TotpSecret, SurvivesBase32AsAnAuthenticatorReadsIt) {
  const std::string key = "12345678901234567890";
  EXPECT_EQ(base32Encode(key), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  EXPECT_EQ(base32Decode("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), key);
  EXPECT_EQ(base32Decode("GEZDGNBV1"), std::nullopt);
}

class WorkChallenges : public ::testing::Test {
 protected:
  // A challenge this service issued, as GET "/auth/register/challenge" would.
  void issue(const std::string& challenge, std::chrono::seconds lifetime = std::chrono::seconds(300)) {
    data.workChallenges.push_back(WorkChallenge{challenge, 8, data.now() + lifetime, false});
  }
  ServiceData data;
};

// Counters found with `openssl dgst -sha256` over "<challenge>:<counter>":
// the first whose digest starts with eight zero bits.
TEST_F(WorkChallenges, AcceptsCountersFoundByAnotherImplementation) {
  issue("abc");
  issue("lumarex-vector");
  EXPECT_EQ(data.takeWork("abc", 181), "");
  EXPECT_EQ(data.takeWork("lumarex-vector", 655), "");
  EXPECT_EQ(solveProofOfWork("abc", 8), 181u);
  EXPECT_EQ(solveProofOfWork("lumarex-vector", 8), 655u);
}

TEST_F(WorkChallenges, RefusesAWrongCounter) {
  issue("abc");
  EXPECT_NE(data.takeWork("abc", 180), "");
  EXPECT_EQ(data.takeWork("abc", 181), "") << "a wrong counter does not use the challenge up";
}

TEST_F(WorkChallenges, RefusesAReusedChallenge) {
  issue("abc");
  ASSERT_EQ(data.takeWork("abc", 181), "");
  EXPECT_NE(data.takeWork("abc", 181), "");
}

TEST_F(WorkChallenges, RefusesAForeignChallenge) {
  EXPECT_NE(data.takeWork("abc", 181), "");
}

TEST_F(WorkChallenges, RefusesAnExpiredChallenge) {
  issue("abc", std::chrono::seconds(300));
  data.clock.advance(std::chrono::seconds(301));
  EXPECT_NE(data.takeWork("abc", 181), "");
}

}  // namespace
}  // namespace lumarex::test_service
