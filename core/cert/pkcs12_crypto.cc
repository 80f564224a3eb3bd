/*
 * Decrypts the encrypted parts of PKCS#12 files. decrypt_with_algorithm picks a scheme by the
 * algorithm's kind: the PKCS#12 password-based scheme, whose key and IV come from the appendix B.2
 * SHA-1 derivation, or PBES2, whose AES key comes from OpenSSL's PBKDF2. Both end in cbc_decrypt,
 * which decrypts with OpenSSL's padding off and strips PKCS#7 padding itself. The password arrives
 * in the BMP form made by password_to_bmp, and PBES2 turns it back into UTF-8. Each scheme checks
 * the iteration cap and takes its count from the budget, when one is given, before deriving
 * anything.
 */
#include "cert/pkcs12_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>

#include "cert/crypto_context.h"
#include "common/readable.h"

namespace tolva {
namespace {

// SHA-1 digest and block sizes in bytes; the B.2 derivation stretches and adds in 64-byte blocks.
constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSha1Block = 64;

// Encodes one code point as one to four UTF-8 bytes. The only caller passes 16-bit units that are
// not lone surrogates, or combined pairs below 0x110000. Example: U+00E9 gives C3 A9.
void append_utf8_bytes(SecureBytes& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<std::uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 password of PBES2, taken back from the BMP form.
std::optional<SecureBytes> bmp_to_utf8(ByteView bmp) {
  // Drops the two trailing zero bytes that password_to_bmp appends, so they do not become a NUL in
  // the UTF-8 password.
  if (bmp.size() >= 2 && bmp[bmp.size() - 1] == 0 && bmp[bmp.size() - 2] == 0) bmp = bmp.first(bmp.size() - 2);
  if (bmp.size() % 2 != 0) return std::nullopt;
  SecureBytes out;
  out.reserve(bmp.size() * 2);
  for (std::size_t i = 0; i < bmp.size(); i += 2) {
    char32_t unit = (char32_t{bmp[i]} << 8) | bmp[i + 1];
    // A low surrogate without a high one before it makes the whole conversion fail.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs two more bytes holding a low surrogate. For example, D8 3D DE 00
      // combines to U+1F600, and i then steps past both units.
      if (i + 3 >= bmp.size()) return std::nullopt;
      const char32_t low = (char32_t{bmp[i + 2]} << 8) | bmp[i + 3];
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8_bytes(out, unit);
  }
  return out;
}

// `pattern` repeated and cut to the next multiple of 64 bytes.
void append_stretched(SecureBytes& out, ByteView pattern) {
  if (pattern.empty()) return;
  // Example: an 8-byte salt becomes 64 bytes (eight copies), and a 66-byte password becomes 128.
  const std::size_t len = kSha1Block * ((pattern.size() + kSha1Block - 1) / kSha1Block);
  for (std::size_t i = 0; i < len; ++i) out.push_back(pattern[i % pattern.size()]);
}

std::optional<SecureBytes> cbc_decrypt(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView ciphertext) {
  if (!cipher) return std::nullopt;
  const auto block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  // Whole blocks only: the size must be a non-zero multiple of the block size and must fit the int
  // length OpenSSL takes.
  if (ciphertext.empty() || block == 0 || ciphertext.size() % block != 0 || ciphertext.size() > INT_MAX) {
    return std::nullopt;
  }
  if (key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)) ||
      iv.size() != static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher))) {
    return std::nullopt;
  }
  OpenSslErrorScope errors;
  EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  // Padding is switched off in OpenSSL and checked below instead, so a wrong padding shows here as
  // nullopt.
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), cipher, key.data(), iv.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return std::nullopt;
  }
  // Leaves one spare block of room for whatever EVP_DecryptFinal_ex may write.
  SecureBytes out(ciphertext.size() + block);
  int n = 0, tail = 0;
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &n, ciphertext.data(), static_cast<int>(ciphertext.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(n + tail));
  // With padding off, every ciphertext byte must come out as one plaintext byte before the padding
  // is stripped.
  if (out.size() != ciphertext.size()) return std::nullopt;
  // PKCS#7 padding: the last byte n in 1..block, and the last n bytes all equal n.
  const std::uint8_t pad = out.back();
  // With 8-byte blocks, a last byte of 3 requires the last three bytes to be 03 and removes them;
  // a last byte of 0 or 9 fails.
  if (pad == 0 || pad > block) return std::nullopt;
  for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
    if (out[i] != pad) return std::nullopt;
  }
  out.resize(out.size() - pad);
  return out;
}

std::optional<SecureBytes> decrypt_pkcs12_pbe(const PbeSaltIterations& pbe, const EVP_CIPHER* cipher,
                                              std::size_t key_size, ByteView ciphertext, ByteView bmp_password,
                                              PbeIterationBudget* budget) {
  // The cap is checked before the budget, so a count over the cap fails without using up any of
  // the budget.
  if (pbe.iterations > kMaxPbeIterations) return std::nullopt;
  if (budget && !budget->take(pbe.iterations)) return std::nullopt;
  // The key uses id 1 and the 8-byte IV uses id 2, both from the same salt and count. An empty
  // result from the derivation fails the size check below.
  const SecureBytes key = pkcs12_kdf_sha1(bmp_password, pbe.salt, pbe.iterations, 1, key_size);
  const SecureBytes iv = pkcs12_kdf_sha1(bmp_password, pbe.salt, pbe.iterations, 2, 8);
  if (key.size() != key_size || iv.size() != 8) return std::nullopt;
  return cbc_decrypt(cipher, key, iv, ciphertext);
}

std::optional<SecureBytes> decrypt_pbes2(const Pbes2Settings& s, ByteView ciphertext, ByteView bmp_password,
                                         PbeIterationBudget* budget) {
  const CryptoContext& c = crypto_context();
  // PBKDF2 takes the password as UTF-8, so the BMP form is turned back; a malformed BMP form
  // fails.
  auto password = bmp_to_utf8(bmp_password);
  if (!password) return std::nullopt;

  const char* digest = nullptr;
  // A plain SHA-1 PRF entry runs as HMAC-SHA1, the same as HmacSha1; any other PRF is unsupported.
  switch (s.kdf.prf.kind) {
    case AlgorithmSpec::Kind::Sha1:
    case AlgorithmSpec::Kind::HmacSha1: digest = "SHA1"; break;
    case AlgorithmSpec::Kind::HmacSha256: digest = "SHA256"; break;
    default: return std::nullopt;
  }
  const EVP_CIPHER* cipher = nullptr;
  // The AES key size chooses the cipher; the key length read from the PBKDF2 parameters plays no
  // part.
  switch (s.cipher.key_bits) {
    case 128: cipher = c.aes_128_cbc; break;
    case 192: cipher = c.aes_192_cbc; break;
    case 256: cipher = c.aes_256_cbc; break;
    default: return std::nullopt;
  }
  // The round count is the low 32 bits of the iteration count; 0 runs one round.
  std::uint64_t rounds = s.kdf.iterations & 0xFFFFFFFFu;
  // Example: an iteration count of 0x100000005 runs 5 rounds, and one of 0x100000000 runs 1.
  if (rounds == 0) rounds = 1;
  if (rounds > kMaxPbeIterations) return std::nullopt;
  // These checks come before the budget, so unusable settings take nothing from it.
  if (s.cipher.iv.size() != 16 || !c.pbkdf2 || !cipher) return std::nullopt;
  if (budget && !budget->take(rounds)) return std::nullopt;

  OpenSslErrorScope errors;
  EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(c.pbkdf2);
  if (!kctx) return std::nullopt;
  // Points the password and salt parameters at a real byte when they are empty, because an empty
  // vector's data() may be null.
  static std::uint8_t empty = 0;
  int pkcs5 = 1;  // no lower bounds on salt, key length or rounds: the file decides
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password->empty() ? &empty : password->data(),
                                        password->size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                        s.kdf.salt.empty() ? &empty : const_cast<std::uint8_t*>(s.kdf.salt.data()),
                                        s.kdf.salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
      OSSL_PARAM_construct_end(),
  };
  // The derived key is exactly as long as the chosen AES key: 16, 24 or 32 bytes.
  SecureBytes key(static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)));
  const int ok = EVP_KDF_derive(kctx, key.data(), key.size(), params);
  // The context is freed before the result is checked, so it is released on both paths.
  EVP_KDF_CTX_free(kctx);
  if (ok != 1) return std::nullopt;
  return cbc_decrypt(cipher, key, s.cipher.iv, ciphertext);
}

}  // namespace

SecureBytes password_to_bmp(std::string_view password) {
  SecureBytes out;
  out.reserve(password.size() * 2 + 2);
  std::size_t pos = 0;
  while (pos < password.size()) {
    char32_t cp = next_code_point(password, pos);
    // Code points above the BMP become a surrogate pair. For example, U+1F600 gives D8 3D DE 00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      const char32_t high = 0xD800 + (cp >> 10), low = 0xDC00 + (cp & 0x3FF);
      out.push_back(static_cast<std::uint8_t>(high >> 8));
      out.push_back(static_cast<std::uint8_t>(high & 0xFF));
      out.push_back(static_cast<std::uint8_t>(low >> 8));
      out.push_back(static_cast<std::uint8_t>(low & 0xFF));
    } else {
      out.push_back(static_cast<std::uint8_t>(cp >> 8));
      out.push_back(static_cast<std::uint8_t>(cp & 0xFF));
    }
  }
  // The two zero bytes end the string, so an empty password gives just 00 00.
  out.push_back(0);
  out.push_back(0);
  return out;
}

SecureBytes pkcs12_kdf_sha1(ByteView bmp_password, ByteView salt, std::uint64_t iterations, std::uint8_t id,
                            std::size_t n) {
  const CryptoContext& c = crypto_context();
  SecureBytes out;
  // Every failure, including an n of 0 or no SHA-1 in the context, returns empty bytes rather than
  // nullopt.
  if (n == 0) return out;
  if (!c.sha1) return out;
  OpenSslErrorScope errors;
  EvpMdCtxPtr md(EVP_MD_CTX_new());
  if (!md) return out;

  SecureBytes I;
  append_stretched(I, salt);
  append_stretched(I, bmp_password);
  const SecureBytes D(kSha1Block, id);

  // Each block gives 20 bytes. For example, a 24-byte 3DES key needs 2 blocks, and the result is
  // cut to 24 at the end.
  const std::size_t blocks = (n + kSha1Size - 1) / kSha1Size;
  SecureBytes A, B(kSha1Block);
  for (std::size_t i = 1; i <= blocks; ++i) {
    if (iterations == 0) {
      A = D;
      A.insert(A.end(), I.begin(), I.end());
    } else {
      A.resize(kSha1Size);
      unsigned int len = 0;
      if (EVP_DigestInit_ex2(md.get(), c.sha1, nullptr) != 1 || EVP_DigestUpdate(md.get(), D.data(), D.size()) != 1 ||
          EVP_DigestUpdate(md.get(), I.data(), I.size()) != 1 || EVP_DigestFinal_ex(md.get(), A.data(), &len) != 1) {
        return {};
      }
      // The first hash counts as one iteration; each further one hashes the previous 20-byte
      // digest.
      for (std::uint64_t k = 1; k < iterations; ++k) {
        if (EVP_DigestInit_ex2(md.get(), c.sha1, nullptr) != 1 ||
            EVP_DigestUpdate(md.get(), A.data(), kSha1Size) != 1 ||
            EVP_DigestFinal_ex(md.get(), A.data(), &len) != 1) {
          return {};
        }
      }
    }
    out.insert(out.end(), A.begin(), A.end());
    // The last block needs no update of I, so the loop ends here.
    if (i == blocks) break;
    // B is A repeated out to 64 bytes.
    for (std::size_t k = 0; k < kSha1Block; ++k) B[k] = A[k % A.size()];
    // Each 64-byte block of I becomes (I_j + B + 1) mod 2^512, big-endian.
    for (std::size_t j = 0; j < I.size(); j += kSha1Block) {
      // carry starts at 1 to supply the +1. The carry out of each block's top byte is dropped,
      // which gives the mod 2^512.
      unsigned carry = 1;
      for (std::size_t k = kSha1Block; k-- > 0;) {
        carry += static_cast<unsigned>(I[j + k]) + B[k];
        I[j + k] = static_cast<std::uint8_t>(carry);
        carry >>= 8;
      }
    }
  }
  out.resize(n);
  return out;
}

std::optional<SecureBytes> decrypt_with_algorithm(const AlgorithmSpec& algorithm, ByteView ciphertext,
                                                  ByteView bmp_password, PbeIterationBudget* budget) {
  const CryptoContext& c = crypto_context();
  switch (algorithm.kind) {
    case AlgorithmSpec::Kind::PbeSha1Rc2_40:
      // RC2 takes a 5-byte (40-bit) key; 3DES below takes a 24-byte key.
      return decrypt_pkcs12_pbe(algorithm.pbe, c.rc2_40_cbc, 5, ciphertext, bmp_password, budget);
    case AlgorithmSpec::Kind::PbeSha1TripleDes:
      return decrypt_pkcs12_pbe(algorithm.pbe, c.des_ede3_cbc, 24, ciphertext, bmp_password, budget);
    case AlgorithmSpec::Kind::Pbes2:
      // A Pbes2 kind that carries no settings fails here.
      if (!algorithm.pbes2) return std::nullopt;
      return decrypt_pbes2(*algorithm.pbes2, ciphertext, bmp_password, budget);
    default: return std::nullopt;
  }
}

}  // namespace tolva
