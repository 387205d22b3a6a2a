#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/task.hpp"

namespace lumarex {

// What the registration worker gets: copies, so nothing is shared with the
// screen that asked.
struct ProofOfWorkInput {
  std::string challenge;
  int difficulty = 0;
};

// The search could not give a counter: a difficulty nobody can meet in
// reasonable time, a stop, or the time limit. Not a service error; screens
// show their generic text for it.
class ProofOfWorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The hardest difficulty the client agrees to search: each further bit
// doubles the expected wait, and 2^32 hashes already take minutes.
inline constexpr int kMaxProofOfWorkDifficulty = 32;
// How many counters pass between two looks at the stop token and the clock.
inline constexpr std::uint64_t kProofOfWorkCheckInterval = 4'096;
inline constexpr std::chrono::seconds kProofOfWorkTimeLimit{300};

// Leading zero bits of a digest: 8 per zero byte, then the zero bits of the
// first non-zero byte.
int leadingZeroBits(std::span<const unsigned char> digest);

// SHA-256 of "challenge:counter", the counter in decimal; the digest the
// search tests.
std::array<unsigned char, 32> proofOfWorkDigest(std::string_view challenge, std::uint64_t counter);

// The first counter whose SHA-256 of "challenge:counter" (decimal) has at
// least `difficulty` leading zero bits; 0 for a difficulty of 0 or less.
// Runs on the calling thread; throws ProofOfWorkError when the difficulty is
// above kMaxProofOfWorkDifficulty, when `stop` is requested or after
// `limit`.
std::uint64_t solveProofOfWork(const ProofOfWorkInput& input, std::stop_token stop = {},
                               std::chrono::steady_clock::duration limit = kProofOfWorkTimeLimit);

// The same search on the CPU lane ("registration proof of work"); a stop of
// `stop` (the registration screen going away) ends it early.
Task<std::uint64_t> solveRegistrationChallenge(std::string challenge, int difficulty, std::stop_token stop = {});

}  // namespace lumarex
