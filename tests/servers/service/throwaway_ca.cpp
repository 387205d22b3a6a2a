/*
 * Builds a two-level certificate chain in memory: a self-signed CA and one server certificate
 * signed with the CA's key. make() does all the work, and newCertificate() supplies the fields
 * both certificates share. The caller then sets the issuer and the extensions and signs last,
 * because the signature covers everything set before it. Only the CA certificate leaves through
 * caPem() and writeCaPem(), never a private key.
 */
#include "service/throwaway_ca.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <stdexcept>

#include "service/service_crypto.hpp"

namespace lumarex::test_service {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("throw-away CA: ") + what);
}

PkeyPtr newP256Key() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key generation failed");
  return key;
}

// Builds the extension from OpenSSL's textual syntax. The context tells it which certificates
// "hash" and "keyid" refer to; for the self-signed CA, issuer and cert are the same object.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  check(X509_add_ext(cert, extension, -1) == 1, "adding an extension");
  // X509_add_ext stores a copy, so this one still has to be freed here.
  X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate without issuer or extensions, which make() adds. A slack of
// 86400 gives a validity from one day ago to one day ahead.
X509Ptr newCertificate(EVP_PKEY* key, const char* commonName, std::chrono::seconds slack) {
  X509Ptr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  // A random serial: two runs never issue the same serial for different keys.
  const std::string serialBytes = randomBytes(16);
  BIGNUM* serial = BN_bin2bn(reinterpret_cast<const unsigned char*>(serialBytes.data()), 16, nullptr);
  // Bit 0 rules out a zero serial. Clearing bit 127, the top one of 16 bytes, keeps the DER form
  // within 16 bytes, as a set top bit would need a leading zero byte.
  BN_set_bit(serial, 0);
  BN_clear_bit(serial, 127);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // Valid on both sides of now, so that a client whose clock was moved on
  // purpose (hours back, days ahead) still gets through the TLS handshake.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -static_cast<long>(slack.count()));
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(slack.count()));
  X509_set_pubkey(cert.get(), key);
  // This points into the certificate, so adding the entry changes cert directly and there is
  // nothing to free.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

}  // namespace

ThrowawayCa ThrowawayCa::make(std::chrono::seconds slack) {
  if (slack.count() < 60) throw std::invalid_argument("throw-away CA: a validity slack below a minute");
  ThrowawayCa ca;
  ca.caKey = newP256Key();
  ca.caCert = newCertificate(ca.caKey.get(), "Lumarex test service CA", slack);
  X509_set_issuer_name(ca.caCert.get(), X509_get_subject_name(ca.caCert.get()));
  // pathlen:0 lets this CA sign end certificates but no further CA below it.
  addExtension(ca.caCert.get(), ca.caCert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(ca.caCert.get(), ca.caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.caCert.get(), ca.caCert.get(), NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, not 1, so success is any value above zero.
  check(X509_sign(ca.caCert.get(), ca.caKey.get(), EVP_sha256()) > 0, "signing the CA");

  ca.serverKey = newP256Key();
  ca.serverCert = newCertificate(ca.serverKey.get(), "127.0.0.1", slack);
  X509_set_issuer_name(ca.serverCert.get(), X509_get_subject_name(ca.caCert.get()));
  addExtension(ca.serverCert.get(), ca.caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(ca.serverCert.get(), ca.caCert.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(ca.serverCert.get(), ca.caCert.get(), NID_ext_key_usage, "serverAuth");
  // Clients that connect by IP address compare it with this entry; the common name alone would not
  // satisfy them.
  addExtension(ca.serverCert.get(), ca.caCert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // Copies the CA's subject key identifier, so the CA must already have been given that extension.
  addExtension(ca.serverCert.get(), ca.caCert.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(ca.serverCert.get(), ca.caKey.get(), EVP_sha256()) > 0, "signing the server certificate");
  return ca;
}

std::string ThrowawayCa::caPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  check(bio != nullptr && PEM_write_bio_X509(bio, caCert.get()) == 1, "writing PEM");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // data points into memory the BIO owns, so the text is copied before BIO_free.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

// Writes a neighbouring ".part" file and renames it, so a reader finds the old file or the
// complete new one, not a half-written one. Being in the same folder keeps the rename within one
// file system.
void ThrowawayCa::writeCaPem(const std::filesystem::path& file) const {
  const std::string pem = caPem();
  const std::filesystem::path temporary = file.string() + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  check(fd >= 0, "opening the CA file");
  const bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  ::close(fd);
  // Checked only after the close, so a failed write does not leak the descriptor.
  check(written, "writing the CA file");
  std::filesystem::rename(temporary, file);
}

}  // namespace lumarex::test_service
