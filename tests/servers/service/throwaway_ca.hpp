#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace lumarex::test_service {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A certificate authority made for one service run and thrown away with it:
// EC P-256 keys, valid from `slack` before to `slack` after the moment it is
// made, a server certificate for 127.0.0.1 only. Nothing outside the run
// trusts it.
struct ThrowawayCa {
  PkeyPtr caKey;
  X509Ptr caCert;
  PkeyPtr serverKey;
  X509Ptr serverCert;

  static ThrowawayCa make(std::chrono::seconds slack);
  std::string caPem() const;
  // Written with mode 0600, replacing any earlier file of the same name.
  void writeCaPem(const std::filesystem::path& file) const;
};

}  // namespace lumarex::test_service
