#pragma once
// The OpenSSL state of the certificate code. Everything is fetched from a
// private library context that also holds the legacy provider (RC2): loading
// that provider into the default context would change the algorithms of the
// host process, which inside Node is the host's own OpenSSL.
#include <openssl/evp.h>
#include <openssl/types.h>

#include <memory>

namespace tolva {

struct CryptoContext {
  OSSL_LIB_CTX* libctx = nullptr;
  // Each is null when the provider that offers it could not be loaded.
  EVP_CIPHER* rc2_40_cbc = nullptr;
  EVP_CIPHER* des_ede3_cbc = nullptr;
  EVP_CIPHER* aes_128_cbc = nullptr;
  EVP_CIPHER* aes_192_cbc = nullptr;
  EVP_CIPHER* aes_256_cbc = nullptr;
  EVP_MD* sha1 = nullptr;
  EVP_MD* sha256 = nullptr;
  EVP_KDF* pbkdf2 = nullptr;
};

// Built on first use and kept for the life of the process (thread-safe).
const CryptoContext& crypto_context();

// Removes the errors that OpenSSL queued after this point, when it goes out of
// scope. The error queue is shared with the host process.
class OpenSslErrorScope {
 public:
  OpenSslErrorScope() noexcept;
  ~OpenSslErrorScope();
  OpenSslErrorScope(const OpenSslErrorScope&) = delete;
  OpenSslErrorScope& operator=(const OpenSslErrorScope&) = delete;
};

struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct EvpCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const noexcept { EVP_CIPHER_CTX_free(p); }
};
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxFree>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

}  // namespace tolva
