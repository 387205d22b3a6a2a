/*
 * Makes, checks and stores the salted verifier of a PIN. Creating one draws a salt and derives a
 * key; matching derives again with the stored salt and iteration count and compares the two keys.
 * Both take the derivation as a parameter, by default PBKDF2 on a worker, and suspend while it
 * runs. The JSON form carries salt and key as base64, and reading it back yields a verifier only
 * when its fields pass their checks.
 */
#include "services/app_lock/pin_hash.hpp"

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "core/on_worker.hpp"
#include "core/utf16.hpp"
#include "engine/glib_handles.hpp"

namespace lumarex {

PinBytes pbkdf2(const Pbkdf2Input& input) {
  if (input.iterations < 1) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  PinBytes key(PinHash::kKeyBytes);
  const int ok = PKCS5_PBKDF2_HMAC(input.pin.data(), static_cast<int>(input.pin.size()), input.salt.data(),
                                   static_cast<int>(input.salt.size()), input.iterations, EVP_sha256(),
                                   static_cast<int>(key.size()), key.data());
  // OpenSSL reports success as 1; throwing on anything else keeps the zero-filled buffer from
  // being stored or compared as a key.
  if (ok != 1) throw std::runtime_error("PBKDF2 derivation failed");
  return key;
}

Task<PinBytes> deriveOnCpuLane(Pbkdf2Input input) {
  // The job owns its input, so nothing the caller changes or frees while the worker runs can reach
  // it.
  co_return co_await onWorker([input = std::move(input)] { return pbkdf2(input); });
}

bool isAcceptableAppLockPin(std::string_view pin) {
  return pin.size() >= 6 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int pinLength(std::string_view pin) {
  return static_cast<int>(utf16::length(pin));
}

Task<PinHash> PinHash::create(std::string pin, PinDerivation derive) {
  PinBytes salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes for the PIN salt");
  // Taken before the PIN is moved into the derivation's input. The salt is copied there instead,
  // because the verifier returned below needs it too.
  const int length = pinLength(pin);
  PinBytes key = co_await derive(Pbkdf2Input{std::move(pin), salt, kIterations});
  co_return PinHash{std::move(salt), std::move(key), kIterations, length};
}

Task<bool> PinHash::matches(std::string pin, PinDerivation derive) const {
  if (pinLength(pin) != length) co_return false;
  // Copied before the suspension: the verifier may be replaced meanwhile.
  PinBytes expected = hash;
  PinBytes derived = co_await derive(Pbkdf2Input{std::move(pin), salt, iterations});
  // Runs over every byte whatever it finds, so the time says nothing.
  std::size_t difference = derived.size() ^ expected.size();
  // Differing sizes already make `difference` non-zero, for example 32 ^ 16 = 48, so comparing
  // just the common bytes cannot turn a shorter stored key into a match. OR only sets bits, so
  // later equal bytes never undo an unequal one.
  const std::size_t common = std::min(derived.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) difference |= static_cast<std::size_t>(derived[i] ^ expected[i]);
  co_return difference == 0;
}

nlohmann::ordered_json PinHash::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The 16-byte salt becomes 24 characters and the 32-byte key 44, padding included.
  out["salt"] = encodeBase64(salt);
  out["hash"] = encodeBase64(hash);
  out["iterations"] = iterations;
  out["length"] = length;
  return out;
}

namespace {

// Gives none for a field that is missing, not a string, not strict base64, empty once decoded, or
// over the size limit.
std::optional<PinBytes> storedBytes(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  auto bytes = decodeBase64Strictly(it->get_ref<const std::string&>());
  if (!bytes || bytes->empty() || bytes->size() > PinHash::kMaxStoredBytes) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<PinHash> PinHash::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto salt = storedBytes(value, "salt");
  auto hash = storedBytes(value, "hash");
  if (!salt || !hash) return std::nullopt;
  auto iterationsAt = value.find("iterations");
  auto lengthAt = value.find("length");
  if (iterationsAt == value.end() || lengthAt == value.end()) return std::nullopt;
  auto iterations = storedInteger(*iterationsAt);
  auto length = storedInteger(*lengthAt);
  if (!iterations || !length) return std::nullopt;
  // The ranges are checked on the 64-bit values, before the casts below narrow them to int and
  // could change them silently.
  if (*iterations < 1 || *iterations > kMaxStoredIterations) return std::nullopt;
  if (*length < INT32_MIN || *length > INT32_MAX) return std::nullopt;
  return PinHash{std::move(*salt), std::move(*hash), static_cast<int>(*iterations), static_cast<int>(*length)};
}

std::optional<std::int64_t> storedInteger(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

std::string encodeBase64(const PinBytes& bytes) {
  glib::Chars text(g_base64_encode(bytes.data(), bytes.size()));
  return glib::text(text);
}

std::optional<PinBytes> decodeBase64Strictly(std::string_view text) {
  // GLib's decoder skips characters outside the alphabet; a stored value
  // with any of them is not one we wrote.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
      continue;
    }
    // Once a '=' is seen, only more of them may follow: "QQ==" passes as one byte, while "Q=Q=" is
    // refused at its second Q.
    if (!alphabet || padding > 0) return std::nullopt;
  }
  if (padding > 2) return std::nullopt;
  if (text.empty()) return PinBytes();
  std::string copy(text);
  gsize size = 0;
  guchar* decoded = g_base64_decode(copy.c_str(), &size);
  PinBytes bytes(decoded, decoded + size);
  g_free(decoded);
  return bytes;
}

}  // namespace lumarex
