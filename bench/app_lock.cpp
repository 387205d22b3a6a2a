// The app lock's response on the lock screen: one PIN derivation at the
// stored iteration count (median of 20, beside the openssl program deriving
// the same key), and unlockWithPin end to end against gnome-keyring on a
// private bus: counters read, the attempt written and read back, the
// derivation, the reset written.
//
//   build/bench/app_lock [unlocks]
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "engine/testing/fake_host.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "services/app_lock/secure_app_lock_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace {

using namespace lumarex;
using Steady = std::chrono::steady_clock;

double millis(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Picks the sample nearest to rank p in a sorted copy, rounding the index half up. With 20 values,
// p 0.5 gives 0.5 * 19 + 0.5 = 10, the eleventh smallest, and p 1.0 gives 19.5, cut to 19, the
// largest. The list must hold at least one value, since size() - 1 wraps on an empty one.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Signing out does nothing here; the provider just needs a session to point at.
class NoSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override { co_return; }
};

void derivations() {
  // 0x5a is the letter Z in ASCII, so the openssl command below can pass the same salt bytes as
  // plain text.
  const PinBytes salt(PinHash::kSaltBytes, 0x5a);
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const auto started = Steady::now();
    (void)pbkdf2({"20242025", salt, PinHash::kIterations});
    times.push_back(millis(Steady::now() - started));
  }
  std::printf("derivation, %d iterations: median %.1f ms, max %.1f ms (target <= 150 ms)\n", PinHash::kIterations,
              percentile(times, 0.5), percentile(times, 1.0));

  // The same key by the openssl program, start-up included.
  const std::string salt16(PinHash::kSaltBytes, 'Z');
  const std::string command =
      "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:20242025 -kdfopt salt:" + salt16 +
      " -kdfopt iter:" + std::to_string(PinHash::kIterations) + " PBKDF2";
  std::vector<double> program;
  for (int i = 0; i < 5; ++i) {
    // The shell splits the command into words. The casts only satisfy GLib's non-const argument
    // type.
    gchar* argv[] = {const_cast<gchar*>("sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(command.c_str()), nullptr};
    gint status = 0;
    const auto started = Steady::now();
    // The call itself fails when sh cannot be started, while a missing openssl shows up as a
    // non-zero exit status of the shell. Both end the comparison and leave the median printed
    // above standing.
    if (!g_spawn_sync(nullptr, argv, nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr) ||
        status != 0) {
      std::printf("openssl kdf: not available\n");
      return;
    }
    program.push_back(millis(Steady::now() - started));
  }
  std::printf("openssl kdf program, same derivation: median %.1f ms (process start included)\n",
              percentile(program, 0.5));
}

void unlocks(int count) {
  testing::SecretServicePeer peer;
  engine::FakeHost host;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumarex-app-lock-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  GLibTimers timers;
  SystemClock clock;
  NoSession session;
  auto prefs = runUntilComplete(JsonPreferencesStore::open({.file = root / "preferences.json"}));
  SecureAppLockStore::Services stored;
  stored.secrets = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
  stored.preferences = [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
  stored.isFreshInstall = []() -> Task<bool> { co_return false; };
  // Timers, session and clock are handed over as plain pointers to locals, so they have to outlive
  // the provider.
  stored.timers = &timers;
  DeviceAppLockProvider::Services services;
  services.store = std::make_shared<SecureAppLockStore>(std::move(stored));
  services.platform = std::make_shared<AppLockPlatform>(nullptr);
  services.session = &session;
  services.onForget = []() -> Task<void> { co_return; };
  services.clock = &clock;
  {
    // The inner block destroys the provider before the folder with its preferences file is
    // removed.
    DeviceAppLockProvider lock(std::move(services));
    runUntilComplete(lock.load());
    // The loop below has to enter this same PIN for its unlocks to be accepted.
    runUntilComplete(lock.enable("20242025", false));
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
      // Locking again stays outside the timed span, and each sample starts from a locked state.
      lock.lock();
      const auto started = Steady::now();
      const auto outcome = runUntilComplete(lock.unlockWithPin("20242025"));
      // Recorded before the outcome is judged, so percentile has at least one value even when the
      // first unlock is refused.
      times.push_back(millis(Steady::now() - started));
      if (outcome != PinCheckOutcome::accepted) {
        std::printf("unlock %d answered %s\n", i, toString(outcome));
        break;
      }
    }
    std::printf(
        "unlockWithPin against gnome-keyring, %zu unlocks: median %.1f ms, p95 %.1f ms (target p95 <= 400 ms)\n",
        times.size(), percentile(times, 0.5), percentile(times, 0.95));
  }
  std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that is no number into 0, and max lifts that and negative counts to 1, so at
  // least one unlock is timed.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  derivations();
  try {
    // A failure here is printed but leaves the exit status at 0: the derivation figures are
    // already out and need no keyring.
    unlocks(count);
  } catch (const std::exception& error) {
    std::printf("unlockWithPin: no keyring to measure against (%s)\n", error.what());
  }
  return 0;
}
