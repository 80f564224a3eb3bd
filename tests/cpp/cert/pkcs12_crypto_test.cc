/*
 * Checks the PKCS#12 decryption code against OpenSSL. Every test encrypts with OpenSSL, or derives
 * keys with it, and then decrypts with password_to_bmp, pkcs12_kdf_sha1 and
 * decrypt_with_algorithm. The tests cover the BMP password form, the PKCS#12 key derivation, the
 * PKCS#12 PBE schemes and PBES2. They also cover inputs that must fail quickly, iteration caps, a
 * shared iteration budget, and keeping the legacy provider out of the default OpenSSL context.
 */
#include "cert/pkcs12_crypto.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <chrono>

#include "der_build.h"

namespace tolva {
namespace pkcs12_crypto_test {

using testing::der::str;
using Kind = AlgorithmSpec::Kind;

std::string bytes_of(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// Encryption on the test's side, with OpenSSL's own implementations. The
// legacy provider lives in a context of the test's own.
OSSL_LIB_CTX* test_libctx() {
  // Created once on first use and loaded with the default and legacy providers, so the test can
  // fetch RC2 without adding the legacy provider to the default context.
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(c, "default");
    OSSL_PROVIDER_load(c, "legacy");
    return c;
  }();
  return ctx;
}

// Encrypts in CBC mode with the named cipher. pad = false turns off PKCS#7 padding so tests can
// write their own last block. The output has 32 spare octets, enough for one padding block.
std::string cbc_encrypt(const char* cipher_name, const std::string& key, const std::string& iv,
                        const std::string& plaintext, bool pad = true) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(test_libctx(), cipher_name, nullptr);
  EXPECT_NE(cipher, nullptr) << cipher_name;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* i = reinterpret_cast<const unsigned char*>(iv.data());
  EXPECT_EQ(EVP_EncryptInit_ex2(ctx, cipher, k, i, nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
  std::string out(plaintext.size() + 32, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EXPECT_EQ(EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())), 1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, o + n, &m), 1);
  out.resize(static_cast<std::size_t>(n + m));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return out;
}

// The id selects what PKCS#12 derives: 1 for key material, 2 for an IV and 3 for a MAC key.
std::string openssl_pkcs12_kdf(const std::string& password, const std::string& salt, int iterations, int id, int n) {
  std::string out(static_cast<std::size_t>(n), '\0');
  // PKCS12_key_gen_utf8 converts to the BMP form itself, closing zeros included.
  EXPECT_EQ(PKCS12_key_gen_utf8(password.c_str(), static_cast<int>(password.size()),
                                reinterpret_cast<unsigned char*>(const_cast<char*>(salt.data())),
                                static_cast<int>(salt.size()), id, iterations, n,
                                reinterpret_cast<unsigned char*>(out.data()), EVP_sha1()),
            1);
  return out;
}

std::string pbkdf2(const std::string& password, const std::string& salt, int rounds, const EVP_MD* md, int n) {
  std::string out(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                              rounds, md, n, reinterpret_cast<unsigned char*>(out.data())),
            1);
  return out;
}

AlgorithmSpec pbes2(const std::string& salt, std::uint64_t iterations, AlgorithmSpec prf, unsigned bits,
                    const std::string& iv) {
  Pbes2Settings s;
  s.kdf.salt = to_bytes(salt);
  s.kdf.iterations = iterations;
  s.kdf.prf = std::move(prf);
  s.cipher.key_bits = bits;
  s.cipher.iv = to_bytes(iv);
  return AlgorithmSpec::pbes2_params(std::move(s));
}

// The password goes through password_to_bmp first, and an empty result becomes nullopt so tests
// compare against a plain string.
std::optional<std::string> decrypt(const AlgorithmSpec& a, const std::string& ciphertext, const std::string& password) {
  const auto bmp = password_to_bmp(password);
  auto r = decrypt_with_algorithm(a, testing::der::view(ciphertext), bmp);
  if (!r) return std::nullopt;
  return str(*r);
}

TEST(Pkcs12Password, BmpForm) {
  struct Case {
    std::string text;
    std::string bmp;
  } cases[] = {
      {"", bytes_of({0, 0})},
      {"ab", bytes_of({0, 'a', 0, 'b', 0, 0})},
      {"密碼", bytes_of({0x5B, 0xC6, 0x78, 0xBC, 0, 0})},
      {"\xF0\x9F\x98\x80", bytes_of({0xD8, 0x3D, 0xDE, 0x00, 0, 0})},  // U+1F600 as a surrogate pair
  };
  for (const auto& c : cases) {
    // Each form is the UTF-16BE encoding plus two zero octets, so the empty password becomes 00
    // 00.
    EXPECT_EQ(str(password_to_bmp(c.text)), c.bmp) << c.text;
  }
}

TEST(Pkcs12Kdf, MatchesOpenSsl) {
  struct Case {
    std::string password, salt;
    int iterations, id, n;
  } cases[] = {
      {"test-password", "12345678", 2048, 1, 24}, {"test-password", "12345678", 2048, 2, 8},
      {"", "saltsalt", 1, 1, 5},                  {"密碼", std::string(70, 's'), 3, 1, 41},
      {"p", "", 2, 2, 20},                        {std::string(100, 'x'), "abc", 1, 3, 64},
  };
  // The cases include an empty password, an empty salt, a salt longer than a 64-octet block, and
  // outputs longer than one 20-octet SHA-1 output, up to 64 octets.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + "/" + std::to_string(c.iterations) + "/" + std::to_string(c.n));
    const auto bmp = password_to_bmp(c.password);
    const auto mine = pkcs12_kdf_sha1(bmp, testing::der::view(c.salt), static_cast<std::uint64_t>(c.iterations),
                                      static_cast<std::uint8_t>(c.id), static_cast<std::size_t>(c.n));
    EXPECT_EQ(str(mine), openssl_pkcs12_kdf(c.password, c.salt, c.iterations, c.id, c.n));
  }
}

TEST(Pkcs12Kdf, ZeroIterationsUseTheUnhashedBlock) {
  const auto bmp = password_to_bmp("pw");
  // With no hashing, the output is the block of repeated id octets: 01 for the key and 02 for the
  // IV.
  EXPECT_EQ(str(pkcs12_kdf_sha1(bmp, testing::der::view(std::string("salt")), 0, 1, 5)), std::string(5, '\x01'));
  EXPECT_EQ(str(pkcs12_kdf_sha1(bmp, testing::der::view(std::string("salt")), 0, 2, 8)), std::string(8, '\x02'));
  // Past the first block D||I itself follows: 64 id bytes, then S (salt stretched), then P.
  const auto long_key = str(pkcs12_kdf_sha1(bmp, testing::der::view(std::string("salt")), 0, 1, 70));
  EXPECT_EQ(long_key.substr(0, 64), std::string(64, '\x01'));
  // Bytes 64 to 69 are the first six octets of S, which repeats the salt, giving 'saltsa'.
  EXPECT_EQ(long_key.substr(64), "saltsa");
}

TEST(Pkcs12Decrypt, PkcsPbeSchemesRoundTrip) {
  const std::string plaintext = "private key octets, 30 bytes.";
  const std::string salt = "\x01\x02\x03\x04\x05\x06\x07\x08";
  struct Case {
    Kind kind;
    const char* cipher;
    int key_size;
    int iterations;
  } cases[] = {
      {Kind::PbeSha1Rc2_40, "RC2-40-CBC", 5, 2048},
      {Kind::PbeSha1TripleDes, "DES-EDE3-CBC", 24, 2048},
      {Kind::PbeSha1TripleDes, "DES-EDE3-CBC", 24, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cipher);
    // The key comes from id 1 and the IV from id 2, with the same salt and count the spec is
    // given.
    const std::string key = openssl_pkcs12_kdf("secret", salt, c.iterations, 1, c.key_size);
    const std::string iv = openssl_pkcs12_kdf("secret", salt, c.iterations, 2, 8);
    const std::string ciphertext = cbc_encrypt(c.cipher, key, iv, plaintext);
    const auto spec = AlgorithmSpec::pbe_params(c.kind, to_bytes(salt), static_cast<std::uint64_t>(c.iterations));
    EXPECT_EQ(decrypt(spec, ciphertext, "secret"), plaintext);
    // A password that differs only in case must not decrypt.
    EXPECT_EQ(decrypt(spec, ciphertext, "Secret"), std::nullopt);
  }
  // With 0 iterations the key is five 01 bytes and the IV eight 02 bytes.
  const std::string ciphertext = cbc_encrypt("RC2-40-CBC", std::string(5, '\x01'), std::string(8, '\x02'), plaintext);
  EXPECT_EQ(decrypt(AlgorithmSpec::pbe_params(Kind::PbeSha1Rc2_40, to_bytes(salt), 0), ciphertext, "any"), plaintext);
}

TEST(Pkcs12Decrypt, Pbes2RoundTrip) {
  const std::string plaintext = "0123456789abcdef0123456789abcdef";  // two whole blocks: a full padding block follows
  const std::string salt = "saltsaltsaltsalt", iv = "iviviviviviviviv";
  struct Case {
    AlgorithmSpec prf;
    const EVP_MD* md;
    unsigned bits;
    const char* cipher;
  } cases[] = {
      {AlgorithmSpec::of(Kind::HmacSha256), EVP_sha256(), 256, "AES-256-CBC"},
      {AlgorithmSpec::of(Kind::HmacSha256), EVP_sha256(), 192, "AES-192-CBC"},
      {AlgorithmSpec::of(Kind::HmacSha1), EVP_sha1(), 128, "AES-128-CBC"},
      {AlgorithmSpec::of(Kind::Sha1), EVP_sha1(), 256, "AES-256-CBC"},  // the sha1 identifier selects HMAC-SHA1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cipher);
    // The empty password is also derived through PBKDF2 without failing.
    for (const std::string password : {"密碼 pass", ""}) {
      const std::string key = pbkdf2(password, salt, 2048, c.md, static_cast<int>(c.bits / 8));
      const std::string ciphertext = cbc_encrypt(c.cipher, key, iv, plaintext);
      EXPECT_EQ(decrypt(pbes2(salt, 2048, c.prf, c.bits, iv), ciphertext, password), plaintext);
      EXPECT_EQ(decrypt(pbes2(salt, 2048, c.prf, c.bits, iv), ciphertext, "wrong"), std::nullopt);
    }
  }
}

TEST(Pkcs12Decrypt, Pbes2RoundCountsAndKeyLength) {
  const std::string plaintext = "text", salt = "saltsalt", iv(16, 'i');
  auto encrypt = [&](int rounds) {
    return cbc_encrypt("AES-256-CBC", pbkdf2("pw", salt, rounds, EVP_sha256(), 32), iv, plaintext);
  };
  const auto prf = AlgorithmSpec::of(Kind::HmacSha256);
  // The low 32 bits of the count are the rounds; 0 runs one round.
  EXPECT_EQ(decrypt(pbes2(salt, 0, prf, 256, iv), encrypt(1), "pw"), plaintext);
  EXPECT_EQ(decrypt(pbes2(salt, 1, prf, 256, iv), encrypt(1), "pw"), plaintext);
  // 2^32 + 5 takes the low 32 bits, which is 5 rounds.
  EXPECT_EQ(decrypt(pbes2(salt, (1ull << 32) + 5, prf, 256, iv), encrypt(5), "pw"), plaintext);
  // The key length of the settings is not used: AES-256 takes 32 bytes.
  Pbes2Settings s;
  s.kdf.salt = to_bytes(salt);
  s.kdf.iterations = 3;
  s.kdf.key_length = 16;
  s.kdf.prf = prf;
  s.cipher.key_bits = 256;
  s.cipher.iv = to_bytes(iv);
  // The ciphertext was made with a 32-octet key, so this succeeds only if key_length = 16 is
  // ignored.
  EXPECT_EQ(decrypt(AlgorithmSpec::pbes2_params(s), encrypt(3), "pw"), plaintext);
}

TEST(Pkcs12Decrypt, GivesNothing) {
  const std::string salt = "saltsalt", iv16(16, 'i'), iv8(8, 'i');
  const auto prf = AlgorithmSpec::of(Kind::HmacSha256);
  const std::string aes = cbc_encrypt("AES-256-CBC", pbkdf2("pw", salt, 1, EVP_sha256(), 32), iv16, "text");
  const std::string des_key = openssl_pkcs12_kdf("pw", salt, 1, 1, 24);
  const std::string des_iv = openssl_pkcs12_kdf("pw", salt, 1, 2, 8);
  const auto des = AlgorithmSpec::pbe_params(Kind::PbeSha1TripleDes, to_bytes(salt), 1);
  auto des_raw = [&](const std::string& block) { return cbc_encrypt("DES-EDE3-CBC", des_key, des_iv, block, false); };

  struct Case {
    const char* name;
    AlgorithmSpec spec;
    std::string ciphertext;
  } cases[] = {
      {"not a cipher: Sha1", AlgorithmSpec::of(Kind::Sha1), aes},
      {"not a cipher: HmacSha256", AlgorithmSpec::of(Kind::HmacSha256), aes},
      {"unknown algorithm", AlgorithmSpec::unknown({1, 2, 3}, std::nullopt), aes},
      {"PRF written as hmacWithSHA1", pbes2(salt, 1, AlgorithmSpec::unknown({1, 2, 840, 113549, 2, 7}, {}), 256, iv16),
       aes},
      {"AES IV of 8 bytes", pbes2(salt, 1, prf, 256, iv8), aes},
      {"empty ciphertext", pbes2(salt, 1, prf, 256, iv16), ""},
      {"20 bytes under an 8-byte block", des, des_raw(std::string(16, 'x')) + "abcd"},
      {"last plaintext byte 0", des, des_raw(std::string(7, 'x') + '\0')},
      {"last plaintext byte 9", des, des_raw(std::string(7, 'x') + '\x09')},
      {"padding bytes that differ", des, des_raw(std::string(5, 'x') + "\x02\x01\x03")},
      {"PKCS#12 iterations above the cap",
       AlgorithmSpec::pbe_params(Kind::PbeSha1TripleDes, to_bytes(salt), kMaxPbeIterations + 1),
       des_raw(std::string(7, 'x') + '\x01')},
      {"PBKDF2 rounds above the cap", pbes2(salt, kMaxPbeIterations + 1, prf, 256, iv16), aes},
  };
  // Each case must also return within two seconds, so counts above the cap are refused without
  // deriving anything.
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(decrypt(c.spec, c.ciphertext, "pw"), std::nullopt) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
  }
  // The padding check itself accepts a correct single padding byte.
  EXPECT_EQ(decrypt(des, des_raw(std::string(7, 'x') + '\x01'), "pw"), std::string(7, 'x'));
}

// The decryptions of one file share an iteration budget: once it is spent, a
// decryption fails before it derives its key, whatever its own count.
TEST(Pkcs12Decrypt, SharedIterationBudget) {
  // Each count is taken from the budget only when the decryption goes ahead.
  const std::string plaintext = "text", salt = "saltsalt", iv(16, 'i');
  const auto aes = [&](int rounds) {
    return cbc_encrypt("AES-256-CBC", pbkdf2("pw", salt, rounds, EVP_sha256(), 32), iv, plaintext);
  };
  const auto prf = AlgorithmSpec::of(Kind::HmacSha256);
  const std::string des_key = openssl_pkcs12_kdf("pw", salt, 300, 1, 24);
  const std::string des_iv = openssl_pkcs12_kdf("pw", salt, 300, 2, 8);
  const std::string des = cbc_encrypt("DES-EDE3-CBC", des_key, des_iv, plaintext);
  const auto des_spec = AlgorithmSpec::pbe_params(Kind::PbeSha1TripleDes, to_bytes(salt), 300);
  const auto bmp = password_to_bmp("pw");
  const auto run = [&](const AlgorithmSpec& spec, const std::string& ciphertext, PbeIterationBudget& budget) {
    auto r = decrypt_with_algorithm(spec, testing::der::view(ciphertext), bmp, &budget);
    return r ? std::optional<std::string>(str(*r)) : std::nullopt;
  };

  // Starts at 1000: 600 leaves 400, the DES decryption at 300 leaves 100, and the wrong-password
  // attempt also needs 300, so it is refused.
  PbeIterationBudget budget(1000);
  EXPECT_EQ(run(pbes2(salt, 600, prf, 256, iv), aes(600), budget), plaintext);
  EXPECT_EQ(budget.left(), 400u);
  EXPECT_EQ(run(des_spec, des, budget), plaintext);
  EXPECT_EQ(budget.left(), 100u);
  // A wrong password spends the iterations too.
  EXPECT_EQ(decrypt_with_algorithm(des_spec, testing::der::view(des), password_to_bmp("no"), &budget), std::nullopt);
  EXPECT_EQ(budget.left(), 100u);  // 300 were not left: nothing derived, nothing taken
  EXPECT_EQ(run(pbes2(salt, 0, prf, 256, iv), aes(1), budget), plaintext);  // a count of 0 takes 1
  EXPECT_EQ(budget.left(), 99u);
  // 100 is more than the 99 left, so this is refused. 99 then uses up the budget exactly.
  EXPECT_EQ(run(pbes2(salt, 100, prf, 256, iv), aes(100), budget), std::nullopt);
  EXPECT_EQ(run(pbes2(salt, 99, prf, 256, iv), aes(99), budget), plaintext);
  EXPECT_EQ(budget.left(), 0u);

  // A whole file may hold two parts at the cap, and one more.
  static_assert(kMaxPbeIterationsPerFile >= 3 * kMaxPbeIterations);
  // A default budget starts at the per-file cap.
  EXPECT_EQ(PbeIterationBudget().left(), kMaxPbeIterationsPerFile);
}

TEST(Pkcs12Decrypt, LeavesTheDefaultContextWithoutLegacyCiphers) {
  const std::string plaintext = "x";
  const std::string ciphertext = cbc_encrypt("RC2-40-CBC", std::string(5, '\x01'), std::string(8, '\x02'), plaintext);
  // With no iterations and an empty salt, the key is five 01 octets and the IV eight 02 octets, as
  // in cbc_encrypt above.
  ASSERT_EQ(decrypt(AlgorithmSpec::pbe_params(Kind::PbeSha1Rc2_40, {}, 0), ciphertext, ""), plaintext);
  // Decrypting RC2 must not have loaded the legacy provider into the default context, so fetching
  // RC2 there still fails.
  EXPECT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));
  EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-40-CBC", nullptr);
  EXPECT_EQ(rc2, nullptr);
  EVP_CIPHER_free(rc2);
  // Clears the error left by the failed fetch, so later tests start with an empty queue.
  ERR_clear_error();
}

}  // namespace pkcs12_crypto_test
}  // namespace tolva
