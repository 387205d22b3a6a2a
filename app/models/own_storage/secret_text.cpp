#include "models/own_storage/secret_text.hpp"

#include <openssl/crypto.h>

namespace lumarex {

void wipeSecretText(std::string& text) {
  // Growing to the capacity never moves the buffer, and takes in the bytes
  // past the end that an earlier, longer value may have left.
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void wipeSecretText(std::optional<std::string>& text) {
  if (text) wipeSecretText(*text);
}

}  // namespace lumarex
