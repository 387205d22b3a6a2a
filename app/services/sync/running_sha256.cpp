/*
 * Wraps an OpenSSL digest context to hash bytes as they pass. Setup, add and finishHex share one
 * failure flag: once set, later bytes are ignored and no digest is given.
 */
#include "services/sync/running_sha256.hpp"

#include <openssl/evp.h>

#include <array>

namespace lumarex {

struct RunningSha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Freeing a null context does nothing, so a failed allocation needs no special case.
  ~Context() { EVP_MD_CTX_free(ctx); }
};

RunningSha256::RunningSha256() : context_(std::make_unique<Context>()) {
  failed_ = context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1;
}

RunningSha256::~RunningSha256() = default;

void RunningSha256::add(std::string_view bytes) {
  // Returning early keeps an earlier failure from being overwritten by a later successful update.
  if (failed_ || bytes.empty()) return;
  failed_ = EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1;
}

std::optional<std::string> RunningSha256::finishHex() {
  if (failed_) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  failed_ = true;  // closed: a second call gives none
  if (EVP_DigestFinal_ex(context_->ctx, digest.data(), &size) != 1) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  return hex;
}

}  // namespace lumarex
