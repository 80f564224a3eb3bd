#include "cert/crypto_context.h"

#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/provider.h>

namespace tolva {
namespace {

CryptoContext build_context() {
  OpenSslErrorScope errors;
  CryptoContext c;
  c.libctx = OSSL_LIB_CTX_new();
  if (!c.libctx) return c;
  // The providers stay loaded for the life of the process, like the context.
  OSSL_PROVIDER_load(c.libctx, "default");
  OSSL_PROVIDER_load(c.libctx, "legacy");
  c.rc2_40_cbc = EVP_CIPHER_fetch(c.libctx, "RC2-40-CBC", nullptr);
  c.des_ede3_cbc = EVP_CIPHER_fetch(c.libctx, "DES-EDE3-CBC", nullptr);
  c.aes_128_cbc = EVP_CIPHER_fetch(c.libctx, "AES-128-CBC", nullptr);
  c.aes_192_cbc = EVP_CIPHER_fetch(c.libctx, "AES-192-CBC", nullptr);
  c.aes_256_cbc = EVP_CIPHER_fetch(c.libctx, "AES-256-CBC", nullptr);
  c.sha1 = EVP_MD_fetch(c.libctx, "SHA1", nullptr);
  c.sha256 = EVP_MD_fetch(c.libctx, "SHA256", nullptr);
  c.pbkdf2 = EVP_KDF_fetch(c.libctx, "PBKDF2", nullptr);
  return c;
}

}  // namespace

const CryptoContext& crypto_context() {
  // Never freed: OpenSSL's own clean-up at process exit may run before static
  // destructors, and the objects stay reachable through this variable.
  static const CryptoContext* context = new CryptoContext(build_context());
  return *context;
}

OpenSslErrorScope::OpenSslErrorScope() noexcept { ERR_set_mark(); }
OpenSslErrorScope::~OpenSslErrorScope() { ERR_pop_to_mark(); }

}  // namespace tolva
