#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

using PinBytes = std::vector<std::uint8_t>;

// What a derivation job is handed: copies, never references to UI state.
struct Pbkdf2Input {
  std::string pin;
  PinBytes salt;
  int iterations = 0;
};

// PBKDF2-HMAC-SHA256, one 32-byte block; a CPU-bound job for a worker.
PinBytes pbkdf2(const Pbkdf2Input& input);

// Runs one derivation off the UI thread and answers the derived key.
using PinDerivation = std::function<Task<PinBytes>(Pbkdf2Input)>;

// The app's derivation: `pbkdf2` on the CPU lane.
Task<PinBytes> deriveOnCpuLane(Pbkdf2Input input);

// True when the PIN has at least six characters, all of them ASCII digits.
bool isAcceptableAppLockPin(std::string_view pin);

// The stored verifier of the app lock's PIN: a salted, slow derivation of
// it, never the PIN itself.
struct PinHash {
  PinBytes salt;
  PinBytes hash;
  int iterations = 0;
  int length = 0;

  static inline constexpr int kSaltBytes = 16;
  static inline constexpr int kIterations = 120000;
  static inline constexpr int kKeyBytes = 32;
  // What a stored verifier may hold: a count outside these bounds would fail
  // the derivation or hold the lock screen for hours, and a salt or key of
  // another size was never written by us.
  static inline constexpr int kMaxStoredIterations = 10000000;
  static inline constexpr std::size_t kMaxStoredBytes = 64;

  // A new verifier of `pin` with a fresh random salt. Callers test the PIN
  // with isAcceptableAppLockPin first.
  static Task<PinHash> create(std::string pin, PinDerivation derive = deriveOnCpuLane);

  // Whether `pin` is the PIN of this verifier. A PIN of another length is
  // refused without deriving anything; a failed derivation is an error.
  Task<bool> matches(std::string pin, PinDerivation derive = deriveOnCpuLane) const;

  nlohmann::ordered_json toJson() const;
  // Never throws: anything but an object of the stored form gives none.
  static std::optional<PinHash> fromJson(const nlohmann::json& value);

  bool operator==(const PinHash&) const = default;
};

// The PIN's length as the verifier counts it (UTF-16 code units).
int pinLength(std::string_view pin);

// A JSON whole number that fits 64 bits; none for anything else.
std::optional<std::int64_t> storedInteger(const nlohmann::json& value);

// Standard base64 with padding; decoding refuses any other character.
std::string encodeBase64(const PinBytes& bytes);
std::optional<PinBytes> decodeBase64Strictly(std::string_view text);

}  // namespace lumarex
