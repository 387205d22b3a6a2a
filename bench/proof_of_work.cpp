// Registration proof of work on one core: hashes per second and the solve
// time over 20 challenges at difficulties 16, 20 and 24, beside a baseline
// that hashes the whole message for every counter (no prefix reuse), and how
// soon a stop ends a search that would run for minutes.
//
//   build/bench/proof_of_work [challenges]
#include "screen_logic/account/proof_of_work.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Draws 32 characters from the 62 letters and digits; the - 1 leaves out the literal's terminating
// NUL. Each call advances the caller's generator, so successive challenges differ.
std::string randomChallenge(std::mt19937_64& random) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text(32, ' ');
  for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
  return text;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Sorts its own copy, so the caller's order stays, and rounds to the nearest rank without
// interpolating. For 20 values, p 0.95 gives 18.55, hence index 18, and p 0.5 gives index 10, the
// upper of the two middle values. The list must not be empty, since size() - 1 would wrap.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Hashes per second when each counter hashes the whole "challenge:counter".
double baselineRate(const std::string& challenge, std::uint64_t count) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  std::string message;
  unsigned int length = 0;
  unsigned sink = 0;
  const auto started = Clock::now();
  for (std::uint64_t counter = 0; counter < count; ++counter) {
    // Building the text is inside the timed loop, so the baseline pays for formatting each counter
    // as well as for hashing.
    message = challenge + ":" + std::to_string(counter);
    EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha256(), nullptr);
    sink += digest[0];
  }
  const double elapsed = seconds(Clock::now() - started);
  // Testing the sum gives the digests a visible use, so the hashing cannot be discarded as unused
  // work.
  if (sink == 1) std::puts("");
  return static_cast<double>(count) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int challenges = argc > 1 ? std::atoi(argv[1]) : 20;
  // The fixed seed gives every run the same challenges, which keeps figures comparable between
  // runs.
  std::mt19937_64 random(20240601);
  std::printf("registration proof of work, one core, %d challenges per difficulty\n", challenges);
  std::printf("baseline (whole message per counter): %.2f M hashes/s\n",
              baselineRate(randomChallenge(random), 2'000'000) / 1e6);
  for (const int difficulty : {16, 20, 24}) {
    std::vector<double> times;
    std::uint64_t hashes = 0;
    double total = 0;
    for (int i = 0; i < challenges; ++i) {
      const std::string challenge = randomChallenge(random);
      const auto started = Clock::now();
      const std::uint64_t counter = lumarex::solveProofOfWork({challenge, difficulty});
      const double elapsed = seconds(Clock::now() - started);
      times.push_back(elapsed);
      total += elapsed;
      // Counts 0 up to the returned counter as tried, so a result of 41 adds 42 hashes.
      hashes += counter + 1;
    }
    std::printf("difficulty %2d: %.2f M hashes/s, solve median %.3f s, p95 %.3f s, max %.3f s\n", difficulty,
                static_cast<double>(hashes) / total / 1e6, percentile(times, 0.5), percentile(times, 0.95),
                *std::max_element(times.begin(), times.end()));
  }
  std::vector<double> latencies;
  for (int i = 0; i < 10; ++i) {
    std::stop_source stop;
    Clock::time_point ended;
    std::thread search([&] {
      try {
        // The main thread leaves the generator alone until the join, so drawing from it here does
        // not race. The catch matters because an exception leaving a thread's function would
        // terminate the process.
        lumarex::solveProofOfWork({randomChallenge(random), 30}, stop.get_token());
      } catch (const lumarex::ProofOfWorkError&) {
      }
      // Stamped on the search thread, so the latency leaves out the time join takes to return. The
      // join also makes this write visible to the main thread before it reads it.
      ended = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the search get going
    const auto asked = Clock::now();
    stop.request_stop();
    search.join();
    latencies.push_back(seconds(ended - asked) * 1000);
  }
  std::printf("stop latency: median %.2f ms, max %.2f ms (target <= 100 ms)\n", percentile(latencies, 0.5),
              *std::max_element(latencies.begin(), latencies.end()));
  return 0;
}
