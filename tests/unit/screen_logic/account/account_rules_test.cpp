/*
 * Checks the rules behind account forms: the proof of work for registration, the length of a new
 * password, and the form in which a two-step code is sent. Digests are compared with those of the
 * openssl program, so a mistake in the hashing cannot confirm itself. Search results are verified
 * by hashing the returned counter again, and hard searches are used only where a stop or a time
 * limit must end them.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "engine/glib_handles.hpp"
#include "screen_logic/account/password_rule.hpp"
#include "screen_logic/account/proof_of_work.hpp"
#include "services/account/two_factor_code.hpp"

namespace lumarex {
namespace {

std::string hex(const std::array<unsigned char, 32>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

// The SHA-256 that the openssl program gives for `message`, in hex.
std::string opensslDigest(const std::string& message) {
  // The process id keeps test processes that run side by side from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("lumarex-pow-" + std::to_string(::getpid()));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before openssl reads it.
  std::ofstream(file, std::ios::binary) << message;
  const std::string path = file.string();
  // With -r the digest comes first in the output, ahead of the file name. The array borrows the
  // text of path, which must outlive the call.
  const char* argv[] = {"openssl", "dgst", "-sha256", "-r", path.c_str(), nullptr};
  glib::Chars out;
  gint status = 0;
  glib::Error error;
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                out.out(), nullptr, &status, error.out());
  std::filesystem::remove(file);
  // This text can never equal a hex digest, so a missing openssl fails the test instead of passing
  // it.
  if (!ran || status != 0) return "openssl failed";
  return std::string(out.get()).substr(0, 64);
}

TEST(ProofOfWork, DigestOfChallengeAndDecimalCounterMatchesOpenssl) {
  EXPECT_EQ(hex(proofOfWorkDigest("abc", 12)), opensslDigest("abc:12"));
  // Decimal text, not the bytes of a machine integer.
  EXPECT_EQ(hex(proofOfWorkDigest("abc", 10)), opensslDigest("abc:10"));
}

// Bits are counted from the top of the first byte: 0x00 then 0x01 gives 8 + 7 = 15.
TEST(ProofOfWork, LeadingZeroBits) {
  std::array<unsigned char, 32> digest{};
  EXPECT_EQ(leadingZeroBits(digest), 256);
  digest[0] = 0x80;
  EXPECT_EQ(leadingZeroBits(digest), 0);
  digest[0] = 0x00;
  digest[1] = 0x01;
  EXPECT_EQ(leadingZeroBits(digest), 15);
}

TEST(ProofOfWork, DifficultyZeroOrLessAnswersZero) {
  EXPECT_EQ(solveProofOfWork({"anything", 0}), 0u);
  EXPECT_EQ(solveProofOfWork({"anything", -3}), 0u);
}

// Trying every earlier counter proves the answer is the first. Difficulty 12 needs about 4,096
// hashes on average, which keeps this second pass short.
TEST(ProofOfWork, AnswersTheFirstCounterThatMeetsTheDifficulty) {
  const std::uint64_t counter = solveProofOfWork({"challenge", 12});
  EXPECT_GE(leadingZeroBits(proofOfWorkDigest("challenge", counter)), 12);
  for (std::uint64_t earlier = 0; earlier < counter; ++earlier) {
    ASSERT_LT(leadingZeroBits(proofOfWorkDigest("challenge", earlier)), 12) << earlier;
  }
}

// The time bound shows that the refusal comes before any long search, both in the direct call and
// in the task.
TEST(ProofOfWork, RefusesDifficultiesNoSearchFinishesAtOnce) {
  for (const int difficulty : {33, 257}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(solveProofOfWork({"x", difficulty}), ProofOfWorkError) << difficulty;
    EXPECT_THROW(runUntilComplete(solveRegistrationChallenge("x", difficulty)), ProofOfWorkError) << difficulty;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  }
}

// A search at difficulty 30 runs for minutes, so ending within a few seconds
// shows the stop is heard; how soon (every 65,536 hashes, well under 100 ms on
// one core) is measured by bench/proof_of_work, not here, where a loaded
// machine or the sanitizers would make any tight bound flaky.
TEST(ProofOfWork, AStopEndsAHardSearch) {
  std::stop_source stop;
  std::chrono::steady_clock::time_point ended;
  bool failed = false;
  // The error is caught inside the thread, since one that escaped would end the process. The
  // results need no lock because they are read only after join.
  std::thread search([&] {
    try {
      solveProofOfWork({"a challenge nobody meets soon", 30}, stop.get_token());
    } catch (const ProofOfWorkError&) {
      failed = true;
    }
    ended = std::chrono::steady_clock::now();
  });
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  search.join();
  EXPECT_TRUE(failed);
  EXPECT_LT(ended - asked, std::chrono::seconds(10));
}

// The empty stop token never asks for a stop, so only the zero time limit can end this search.
TEST(ProofOfWork, GivesUpAfterItsTimeLimit) {
  EXPECT_THROW(solveProofOfWork({"slow", 30}, {}, std::chrono::milliseconds(0)), ProofOfWorkError);
}

TEST(ProofOfWork, SolvesOnTheCpuLane) {
  const std::uint64_t counter = runUntilComplete(solveRegistrationChallenge("lane", 8));
  EXPECT_GE(leadingZeroBits(proofOfWorkDigest("lane", counter)), 8);
}

// Ten code points are the minimum. Nine emoji fill 36 bytes and are still refused, so counting
// bytes would fail here.
TEST(PasswordRule, CountsCodePoints) {
  struct Case {
    const char* password;
    bool accepted;
  } cases[] = {
      {"123456789", false},
      {"1234567890", true},
      {"         x", true},  // nothing is trimmed
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", false},
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLongEnoughNewPassword(c.password), c.accepted) << c.password;
}

// White space goes wherever it stands, the no-break space included, letters become lower case, and
// the hyphen and an invalid byte stay. The last expected text is split in two because "\xFF1"
// would be read as one escape.
TEST(TwoStepCode, NormalizedForm) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"  123 456  ", "123456"},
      {"ABCD-EFGH", "abcd-efgh"},
      {"12\t34\n56", "123456"},
      {"12\u00A034", "1234"},
      {"AB\xFF 1",
       "ab\xFF"
       "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeTwoFactorCode(c.typed), c.sent) << c.typed;
}

}  // namespace
}  // namespace lumarex
