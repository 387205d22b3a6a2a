/*
 * Finds a counter whose SHA-256 digest, taken together with a challenge, starts with enough zero
 * bits. solveRegistrationChallenge checks the difficulty and hands a copy of the input to a
 * worker, where solveProofOfWork feeds rising counters to one PrefixHasher and tests each digest
 * with leadingZeroBits. proofOfWorkDigest uses the same hasher for a single counter, so both yield
 * the same bytes. Failures in the digest or the search surface as ProofOfWorkError.
 */
#include "screen_logic/account/proof_of_work.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <bit>
#include <charconv>
#include <memory>

#include "core/on_worker.hpp"

namespace lumarex {

namespace {

// Frees a context on every way out, including a throw from PrefixHasher's constructor after both
// contexts exist.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext newContext() {
  DigestContext context(EVP_MD_CTX_new());
  if (!context) throw ProofOfWorkError("no digest context");
  return context;
}

}  // namespace

// The bytes 00 1F give 8 + 3 = 11. An empty span gives 0, and 32 zero bytes give 256.
int leadingZeroBits(std::span<const unsigned char> digest) {
  int bits = 0;
  for (const unsigned char byte : digest) {
    if (byte == 0) {
      bits += 8;
      continue;
    }
    return bits + std::countl_zero(byte);
  }
  return bits;
}

namespace {

// The digest of "challenge:" is computed once; each counter continues from a
// copy of that state, so a try hashes only the counter's digits.
class PrefixHasher {
 public:
  explicit PrefixHasher(std::string_view challenge) : prefix_(newContext()), work_(newContext()) {
    const std::string head = std::string(challenge) + ":";
    if (EVP_DigestInit_ex(prefix_.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(prefix_.get(), head.data(), head.size()) != 1) {
      throw ProofOfWorkError("digest failed");
    }
  }

  // Overwrites work_ on each call and leaves prefix_ as it was, so calls may come in any order,
  // but one hasher must not be shared between threads.
  void digest(std::uint64_t counter, std::array<unsigned char, 32>& out) {
    // The largest 64-bit counter has 20 digits, so to_chars cannot run out of room. It writes no
    // terminator, hence the length taken from written.ptr.
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), counter);
    unsigned int length = 0;
    if (EVP_MD_CTX_copy_ex(work_.get(), prefix_.get()) != 1 ||
        EVP_DigestUpdate(work_.get(), digits.data(), static_cast<std::size_t>(written.ptr - digits.data())) != 1 ||
        EVP_DigestFinal_ex(work_.get(), out.data(), &length) != 1 || length != out.size()) {
      throw ProofOfWorkError("digest failed");
    }
  }

 private:
  DigestContext prefix_;
  DigestContext work_;
};

}  // namespace

std::array<unsigned char, 32> proofOfWorkDigest(std::string_view challenge, std::uint64_t counter) {
  std::array<unsigned char, 32> out{};
  PrefixHasher(challenge).digest(counter, out);
  return out;
}

std::uint64_t solveProofOfWork(const ProofOfWorkInput& input, std::stop_token stop,
                               std::chrono::steady_clock::duration limit) {
  if (input.difficulty <= 0) return 0;
  // Repeated from solveRegistrationChallenge because this function can also be called directly.
  if (input.difficulty > kMaxProofOfWorkDifficulty) {
    throw ProofOfWorkError("registration challenge too hard");
  }
  PrefixHasher hasher(input.challenge);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<unsigned char, 32> digest{};
  // Counting up from 0 makes the first hit the smallest one. A difficulty of 20 takes about 2^20,
  // or a million, tries on average.
  for (std::uint64_t counter = 0;; ++counter) {
    // Looking at the token and clock in every round would slow the search. Counters 0 to 4095 are
    // tried before the first look, so an easy challenge is solved even if a stop was already
    // requested.
    if (counter % kProofOfWorkCheckInterval == 0 && counter != 0) {
      if (stop.stop_requested()) throw ProofOfWorkError("registration proof of work stopped");
      if (std::chrono::steady_clock::now() >= deadline) throw ProofOfWorkError("registration proof of work timed out");
    }
    hasher.digest(counter, digest);
    if (leadingZeroBits(digest) >= input.difficulty) return counter;
  }
}

Task<std::uint64_t> solveRegistrationChallenge(std::string challenge, int difficulty, std::stop_token stop) {
  // Refused here, so an impossible challenge never takes a worker.
  if (difficulty > kMaxProofOfWorkDifficulty) throw ProofOfWorkError("registration challenge too hard");
  ProofOfWorkInput input{std::move(challenge), difficulty};
  // The default time limit applies and starts when the search begins on the worker, so time spent
  // waiting for a thread does not count.
  co_return co_await onWorker(
      [input = std::move(input)](std::stop_token jobStop) {
        // The lane's threads live as long as the process: give back the
        // digest's per-thread state now rather than never.
        struct ThreadStateRelease {
          // Runs after solveProofOfWork has returned or thrown, when its digest contexts are
          // already freed.
          ~ThreadStateRelease() { OPENSSL_thread_stop(); }
        } release;
        return solveProofOfWork(input, jobStop);
      },
      WorkerOptions{.stop = std::move(stop)});
}

}  // namespace lumarex
